// SharedLibrary: the file path it composes or is given and the names it reads from one, setters
// that no longer apply, loading and unloading, shared state of copies, and the errors.
#include "cppmicroservices/SharedLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace
{
using cppmicroservices::SharedLibrary;

// Has to name a library that can be loaded: the load test opens it by this very path and expects
// the path back in the error text.
std::string const bundlePath = FWTEST_BUNDLE_PATH;

// A path as given, with the name and the folder that must be read from it.
struct PathCase
{
    char const* path;
    char const* name;
    char const* libraryPath;
};

void PrintTo(PathCase const& c, std::ostream* os)
{
    *os << c.path;
}

class SharedLibraryFilePath : public ::testing::TestWithParam<PathCase>
{
};

// The folder is what comes before the last '/', the name the file without one "lib" in front
// and one ".so" at the end; the file path stays as given, whatever name is asked for.
TEST_P(SharedLibraryFilePath, NamesTheLibrary)
{
    SharedLibrary library(GetParam().path);
    EXPECT_EQ(library.GetName(), GetParam().name);
    EXPECT_EQ(library.GetLibraryPath(), GetParam().libraryPath);
    EXPECT_EQ(library.GetFilePath(), GetParam().path);
    // A file path given as a whole wins over the name asked for, unlike with a composed path.
    EXPECT_EQ(library.GetFilePath("other"), GetParam().path);
    // Prefix and suffix keep their defaults even for a path that has neither, such as "/x/foo.so".
    EXPECT_EQ(library.GetPrefix(), "lib");
    EXPECT_EQ(library.GetSuffix(), ".so");
}

// The cases at the edges: "liblibfoo.so.so" loses one "lib" and one ".so" and becomes "libfoo.so";
// in "libfoo.so.1" the ".so" is not at the end and stays; "LIB" is not taken for the prefix;
// "/x/y/" has an empty file name. Cutting "//x//libfoo.so" at its last '/' leaves "//x/".
INSTANTIATE_TEST_SUITE_P(
    Paths, SharedLibraryFilePath,
    ::testing::Values(PathCase{"/x/libfoo.so", "foo", "/x"}, PathCase{"/x/foo.so", "foo", "/x"},
                      PathCase{"/x/libfoo", "foo", "/x"},
                      PathCase{"/x/libfoo.so.1", "foo.so.1", "/x"},
                      PathCase{"/x/liblibfoo.so.so", "libfoo.so", "/x"},
                      PathCase{"/x/LIBfoo.so", "LIBfoo", "/x"}, PathCase{"/x/lib.so", "", "/x"},
                      PathCase{"/libfoo.so", "foo", ""}, PathCase{"libfoo.so", "foo", ""},
                      PathCase{"//x//libfoo.so", "foo", "//x/"}, PathCase{"/x/y/", "", "/x/y"}));

TEST(SharedLibraryTest, ComposesItsPathFromFolderPrefixNameAndSuffix)
{
    SharedLibrary library("/x", "foo");
    EXPECT_EQ(library.GetFilePath(), "/x/libfoo.so");
    EXPECT_EQ(library.GetFilePath("bar"), "/x/libbar.so");
    library.SetPrefix("");
    library.SetSuffix(".dylib");
    EXPECT_EQ(library.GetFilePath(), "/x/foo.dylib");
    library.SetLibraryPath("/y/");
    // Folder and file are joined with a '/' without looking at the end of the folder, hence the
    // double one. For the same reason an empty folder below still gives a leading '/'.
    EXPECT_EQ(library.GetFilePath(), "/y//foo.dylib");
    library.SetLibraryPath("");
    library.SetName("n");
    EXPECT_EQ(library.GetFilePath(), "/n.dylib");

    SharedLibrary unnamed;
    // Folder and name are empty, so what is left is '/', "lib" and ".so".
    EXPECT_EQ(unnamed.GetFilePath(), "/lib.so");
    EXPECT_FALSE(unnamed.IsLoaded());
    EXPECT_EQ(unnamed.GetHandle(), nullptr);
}

TEST(SharedLibraryTest, AFilePathFixesTheNamesUntilItIsCleared)
{
    SharedLibrary library("/a/libq.so");
    library.SetName("z");
    library.SetLibraryPath("/q");
    library.SetPrefix("P");
    library.SetSuffix("S");
    EXPECT_EQ(library.GetFilePath(), "/a/libq.so");
    EXPECT_EQ(library.GetName(), "q");
    // SetFilePath still applies where the four setters above had no effect, and the name is read
    // anew from the new path.
    library.SetFilePath("/b/libr.so");
    EXPECT_EQ(library.GetName(), "r");
    library.SetFilePath("");
    // Clearing restores the defaults. The "P", "S" and "/q" set in the meantime were dropped, not
    // kept for later.
    EXPECT_EQ(library.GetFilePath(), "/lib.so");
    library.SetName("z");
    EXPECT_EQ(library.GetFilePath(), "/libz.so");
}

TEST(SharedLibraryTest, LoadsAndUnloadsSharedByItsCopies)
{
    SharedLibrary library(bundlePath);
    library.Load();
    ASSERT_TRUE(library.IsLoaded());
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this checks
    // the real state. It also takes a reference, which dlclose has to return, or Unload would not
    // be the last release.
    void* handle = dlopen(bundlePath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(handle, library.GetHandle());
    dlclose(handle);

    try
    {
        library.Load();
        ADD_FAILURE() << "a second Load did not throw";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_EQ(std::string(e.what()), "Library already loaded: " + bundlePath);
    }
    // Loaded, its names are fixed.
    library.SetFilePath("/elsewhere/libx.so");
    EXPECT_EQ(library.GetFilePath(), bundlePath);

    SharedLibrary copy(library);
    SharedLibrary assigned;
    assigned = library;
    EXPECT_TRUE(copy.IsLoaded());
    // Unloading through one copy unloads for all of them, whether made by construction or by
    // assignment.
    copy.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(assigned.IsLoaded());
    EXPECT_EQ(library.GetHandle(), nullptr);
    // Already unloaded through the copy; a second Unload is harmless and does not throw.
    library.Unload();

    // The same object can be loaded again, this time with explicit dlopen flags, and the older
    // copy sees it.
    library.Load(RTLD_NOW | RTLD_LOCAL);
    EXPECT_TRUE(assigned.IsLoaded());
    library.Unload();
}

TEST(SharedLibraryTest, AFailedLoadSaysWhichFileAndWhy)
{
    // Three ways to fail: a file that does not exist, a file that is not a library, and a folder.
    for (std::string const& path :
         {bundlePath + ".missing", std::string(FWTEST_VARIANTS_DIR) + "/not_elf.so",
          std::string(FWTEST_VARIANTS_DIR)})
    {
        SCOPED_TRACE(path);
        SharedLibrary library(path);
        try
        {
            library.Load();
            ADD_FAILURE() << "Load did not throw";
        }
        catch (std::system_error const& e)
        {
            EXPECT_EQ(e.code().category(), std::generic_category());
            // The path appears twice, in the library's own text and at the start of the reason
            // that follows. For "/x/a.so" the message begins "Error loading /x/a.so. /x/a.so: ".
            // The reason itself differs per case and is not compared.
            std::string const prefix = "Error loading " + path + ". " + path + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
        EXPECT_FALSE(library.IsLoaded());
    }
}

} // namespace
