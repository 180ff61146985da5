// A bundle of resources only: its archive is linked in, and it has no activator.
//
// The writable data below puts more than 64 KiB of the file after the .us_resources section, out
// of reach of the search for an archive at the end of the file: a copy whose section header is
// spoilt then shows what the section reader makes of it alone.
extern "C"
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept in the file
    char fwtest_linked_padding[96 * 1024] = {1};

    int fwtest_linked_marker()
    {
        return fwtest_linked_padding[0];
    }
}
