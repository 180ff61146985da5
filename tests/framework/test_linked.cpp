// Bundles whose archive is linked in as their .us_resources section (LINK mode): the section is
// read first, the archive at the end of the file when the section holds none, and a file whose
// section or headers are spoilt fails to install as a file without an archive does.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <stdexcept>
#include <string>

namespace
{
using namespace cppmicroservices;

struct LinkedCase
{
    std::string name;
    std::string file;  // under the variants folder, or the built bundle when empty
    std::string found; // the bundle installed, or empty when the install fails
};

void PrintTo(LinkedCase const& c, std::ostream* os)
{
    *os << c.name;
}

std::string PathOf(LinkedCase const& c)
{
    return c.file.empty() ? std::string(FWTEST_LINKED_PATH)
                          : std::string(FWTEST_LINKED_VARIANTS_DIR) + "/" + c.file;
}

class LinkedTest : public velatest::StartedFrameworkTest,
                   public ::testing::WithParamInterface<LinkedCase>
{
};

TEST_P(LinkedTest, InstallsTheBundleOfTheArchiveFoundOrFails)
{
    LinkedCase const& c = GetParam();
    std::string const path = PathOf(c);
    if (c.found.empty())
    {
        try
        {
            context.InstallBundles(path);
            ADD_FAILURE() << "installed";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_THAT(e.what(),
                        ::testing::HasSubstr("Could not init zip archive for bundle at " + path));
        }
        EXPECT_TRUE(context.GetBundles(path).empty());
        return;
    }
    auto const bundles = context.InstallBundles(path);
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].GetSymbolicName(), c.found);
    EXPECT_EQ(bundles[0].GetLocation(), path);
}

INSTANTIATE_TEST_SUITE_P(
    Linked, LinkedTest,
    ::testing::Values(LinkedCase{"the section", "", "fwtest_linked"},
                      LinkedCase{"the section before an appended archive",
                                 "section_and_appended.so", "fwtest_linked"},
                      LinkedCase{"an empty section, then the appended archive",
                                 "empty_section_appended.so", "fwtest_appended"},
                      LinkedCase{"a section of no archive, then the appended one",
                                 "corrupt_section_appended.so", "fwtest_appended"},
                      LinkedCase{"an empty section alone", "empty_section.so", ""},
                      LinkedCase{"a section of no archive alone", "corrupt_section.so", ""},
                      LinkedCase{"a file cut within its section", "truncated.so", ""},
                      LinkedCase{"a section wrapping around the largest offset",
                                 "section_wrapping_around.so", ""}),
    [](::testing::TestParamInfo<LinkedCase> const& info)
    {
        std::string name;
        for (char ch : info.param.name)
        {
            name.push_back(std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_');
        }
        return name;
    });

} // namespace
