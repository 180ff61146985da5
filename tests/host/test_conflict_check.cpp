#include "HostTestSupport.h"

#include "nexa/rcf/common/NexaCommon.h"

#include <csignal>
#include <functional>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosttest
{
namespace
{

using hoststub::Scenario;
using nexa::rcf::common::NexaCommon;

std::unique_ptr<NexaCommon> makeCommon()
{
    return std::make_unique<NexaCommon>(cppmicroservices::BundleContext{});
}

// The real host's check, with the runtime folder in a fresh temporary folder.
class ConflictCheckTest : public ScenarioTest
{
protected:
    void SetUp() override
    {
        ScenarioTest::SetUp();
        Scenario::setRealHost(true);
    }

    TempDir temp;
    const std::string runtime = (temp.path() / "run" / "vela").string();
    EnvGuard runtimeDir{"VELA_RUNTIME_DIR", runtime};
};

TEST_F(ConflictCheckTest, SecondHolderInTheSameProcessConflicts)
{
    auto first = makeCommon();
    auto second = makeCommon();
    EXPECT_TRUE(first->checkForConflictingNexa("alpha"));
    EXPECT_TRUE(first->checkForConflictingNexa("alpha")) << "asking again keeps the lock";
    EXPECT_FALSE(second->checkForConflictingNexa("alpha"));
    EXPECT_TRUE(second->checkForConflictingNexa("beta")) << "other realms are free";
    first.reset();
    EXPECT_TRUE(second->checkForConflictingNexa("alpha"));
    // Moving to alpha let beta go.
    EXPECT_TRUE(makeCommon()->checkForConflictingNexa("beta"));
}

TEST_F(ConflictCheckTest, RuntimeFolderIsPrivate)
{
    auto common = makeCommon();
    ASSERT_TRUE(common->checkForConflictingNexa("alpha"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(runtime.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(runtime + "/alpha.lock"));
}

// Runs `body` in a child process, which exits with its answer; an alarm ends a child that hangs.
int inChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::alarm(10);
        hoststub::Journal::setEnabled(false);
        int code = 3;
        try
        {
            code = body();
        }
        catch (...)
        {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(ConflictCheckTest, SecondHolderInAnotherProcessConflicts)
{
    const auto childCheck = [] { return makeCommon()->checkForConflictingNexa("alpha") ? 1 : 0; };
    auto holder = makeCommon();
    ASSERT_TRUE(holder->checkForConflictingNexa("alpha"));
    EXPECT_EQ(inChild(childCheck), 0);
    holder.reset();
    EXPECT_EQ(inChild(childCheck), 1);
}

struct NameCase
{
    const char* name;
    std::string realm;
    const char* shown; // how the message shows the value
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class InvalidRealmName : public ConflictCheckTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(InvalidRealmName, IsRejectedBeforeAnyPathIsBuilt)
{
    const NameCase& c = GetParam();
    try
    {
        makeCommon()->checkForConflictingNexa(c.realm);
        ADD_FAILURE() << "accepted";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_NE(std::string(error.what()).find(std::string("'") + c.shown + "'"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "run")) << "the file system was touched";
}

INSTANTIATE_TEST_SUITE_P(
    Names, InvalidRealmName,
    ::testing::Values(NameCase{"Empty", "", ""}, NameCase{"Dot", ".", "."},
                      NameCase{"DotDot", "..", ".."}, NameCase{"Slash", "a/b", "a/b"},
                      NameCase{"Climbing", "../../etc/x", "../../etc/x"},
                      NameCase{"Space", "a b", "a b"}, NameCase{"Newline", "a\nb", "a\\x0Ab"},
                      NameCase{"NulByte", std::string("a\0b", 3), "a\\x00b"},
                      NameCase{"NonAscii", "caf\xc3\xa9", "caf\\xC3\\xA9"},
                      NameCase{
                          "TooLong", std::string(65, 'r'),
                          "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConflictCheckTest, PlainNamesAtTheLimitsAreAccepted)
{
    for (const std::string& realm :
         {std::string("a"), std::string("Realm-1_x.y"), std::string("..."), std::string(64, 'r')})
    {
        SCOPED_TRACE(realm);
        EXPECT_TRUE(makeCommon()->checkForConflictingNexa(realm));
        EXPECT_TRUE(std::filesystem::is_regular_file(runtime + "/" + realm + ".lock"));
    }
}

TEST_F(ConflictCheckTest, PlantedLinkIsNotFollowed)
{
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto target = temp.path() / "elsewhere";
    std::filesystem::create_symlink(target, runtime + "/alpha.lock");
    EXPECT_THROW(makeCommon()->checkForConflictingNexa("alpha"), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ConflictCheckTest, RuntimeFolderMustBeARealFolder)
{
    std::filesystem::create_directories(temp.path() / "run");
    std::filesystem::create_directories(temp.path() / "real");
    std::filesystem::create_directory_symlink(temp.path() / "real", runtime);
    EXPECT_THROW(makeCommon()->checkForConflictingNexa("alpha"), std::runtime_error);
}

TEST_F(ConflictCheckTest, FallsBackToTheUsersRuntimeFolder)
{
    EnvGuard noOwnFolder("VELA_RUNTIME_DIR", std::nullopt);
    EnvGuard xdg("XDG_RUNTIME_DIR", temp.path().string());
    EXPECT_TRUE(makeCommon()->checkForConflictingNexa("alpha"));
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "vela" / "alpha.lock"));
}

TEST_F(ConflictCheckTest, ScriptedCheckLeavesTheFileSystemAlone)
{
    Scenario::reset();
    EXPECT_TRUE(makeCommon()->checkForConflictingNexa("../not checked"));
    Scenario::setResult("NexaCommon::checkForConflictingNexa", 0);
    EXPECT_FALSE(makeCommon()->checkForConflictingNexa("alpha"));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "run"));
}

} // namespace
} // namespace hosttest
