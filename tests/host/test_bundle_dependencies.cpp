// What the Declarative Services and Configuration Admin bundle files need, read from the files
// themselves, and those libraries loaded from beside the bundle before it is installed.
#include "compendiumsetup/BundleDependencies.h"
#include "compendiumsetup/CompendiumBundles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isLoaded(const std::string& name)
{
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
    {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(NeededLibraries, EachCompendiumBundleNamesTheFrameworkAndItsServiceLibrary)
{
    const auto ds = compendiumsetup::neededLibraries(VELA_DECLARATIVE_SERVICES_BUNDLE);
    EXPECT_TRUE(contains(ds, "libusServiceComponent.so"));
    EXPECT_TRUE(contains(ds, "libCppMicroServices.so.3.8.12"));
    const auto cm = compendiumsetup::neededLibraries(VELA_CONFIGURATION_ADMIN_BUNDLE);
    EXPECT_TRUE(contains(cm, "libusAsyncWorkService.so"));
    EXPECT_TRUE(contains(cm, "libCppMicroServices.so.3.8.12"));
}

struct BrokenFile
{
    const char* name;
    std::function<std::string(const std::string& module)> make;
};

void PrintTo(const BrokenFile& file, std::ostream* out)
{
    *out << file.name;
}

class NeededLibrariesOfABrokenFile : public ::testing::TestWithParam<BrokenFile>
{
};

TEST_P(NeededLibrariesOfABrokenFile, AreNone)
{
    const auto path =
        ::testing::TempDir() + "needed_" + std::to_string(::getpid()) + "_" + GetParam().name;
    {
        std::ofstream out(path, std::ios::binary);
        out << GetParam().make(contentOf(VELA_CONFIGURATION_ADMIN_BUNDLE));
    }
    EXPECT_TRUE(compendiumsetup::neededLibraries(path).empty());
    std::remove(path.c_str());
}

// Offsets in an ELF64 header: e_phoff (8 bytes) and e_phentsize (2 bytes).
constexpr std::size_t kProgramHeaderOffset = 32;
constexpr std::size_t kProgramHeaderSize = 54;

const BrokenFile brokenFiles[] = {
    {"empty", [](const std::string&) { return std::string(); }},
    {"no_elf", [](const std::string&) { return std::string("PK\x03\x04 an archive alone"); }},
    {"header_only", [](const std::string& module) { return module.substr(0, 64); }},
    {"cut_in_the_program_headers", [](const std::string& module) { return module.substr(0, 100); }},
    {"program_headers_past_the_end",
     [](const std::string& module)
     {
         auto broken = module;
         broken.replace(kProgramHeaderOffset, 8, std::string(7, '\x7f') + '\x00');
         return broken;
     }},
    {"program_headers_of_another_size",
     [](const std::string& module)
     {
         auto broken = module;
         broken.replace(kProgramHeaderSize, 2, std::string("\x10\x00", 2));
         return broken;
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, NeededLibrariesOfABrokenFile, ::testing::ValuesIn(brokenFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadDependenciesBeside, LoadsWhatTheBundleNeedsFromItsFolder)
{
    // This program links no work service library: only the call below can load it.
    ASSERT_FALSE(isLoaded("libusAsyncWorkService.so"));
    compendiumsetup::loadDependenciesBeside(VELA_CONFIGURATION_ADMIN_BUNDLE);
    EXPECT_TRUE(isLoaded("libusAsyncWorkService.so"));
    // Again, or for a file that is not there: nothing to load, and nothing thrown.
    compendiumsetup::loadDependenciesBeside(VELA_CONFIGURATION_ADMIN_BUNDLE);
    compendiumsetup::loadDependenciesBeside("/nonexistent/libConfigurationAdmin.so");
    EXPECT_TRUE(isLoaded("libusAsyncWorkService.so"));
}

} // namespace
