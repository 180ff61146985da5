// Every input the fuzzers ever found, and their seed corpora, replayed through the same checks
// in the ordinary build (and so under default, asan and tsan): fuzz/regressions/<target>/ and
// fuzz/corpus/<target>/. A found input is added by copying the fuzzer's artifact there.
#if VELA_FUZZ_ARCHIVE
#include "checks/ArchiveCheck.h"
#endif
#include "checks/RealmIdCheck.h"
#include "checks/SecurePortCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using Check = std::string (*)(const std::uint8_t*, std::size_t);

std::vector<fs::path> inputs(const std::string& target)
{
    std::vector<fs::path> files;
    for (const char* folder : {"regressions", "corpus"})
    {
        const fs::path dir = fs::path(VELA_FUZZ_DIR) / folder / target;
        if (!fs::is_directory(dir))
        {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir))
        {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Target
{
    const char* name;
    Check check;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const Target& c, std::ostream* out)
{
    *out << c.name;
}

class FuzzRegressions : public ::testing::TestWithParam<Target>
{
};

TEST_P(FuzzRegressions, EveryKeptInputPassesItsCheck)
{
    const Target& target = GetParam();
    const auto files = inputs(target.name);
    ASSERT_FALSE(files.empty()) << "no inputs under " << VELA_FUZZ_DIR << " for " << target.name;
    for (const fs::path& file : files)
    {
        const std::vector<std::uint8_t> bytes = readFile(file);
        EXPECT_EQ(target.check(bytes.data(), bytes.size()), "") << file;
    }
}

std::vector<Target> targets()
{
    std::vector<Target> all = {{"realm_id", velafuzz::checkRealmId},
                               {"secure_port", velafuzz::checkSecurePort}};
#if VELA_FUZZ_ARCHIVE
    all.push_back({"archive", velafuzz::checkArchive});
#endif
    return all;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
