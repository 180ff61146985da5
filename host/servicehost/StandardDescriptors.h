#pragma once

namespace servicehost
{

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null. A process started with
// one of them closed would otherwise hand that number to the next file it opens, and the host's
// reports (or a read of standard input) would go to that file. Call it first thing in main,
// before anything can open a file. False when /dev/null cannot be opened.
bool openClosedStandardDescriptors() noexcept;

} // namespace servicehost
