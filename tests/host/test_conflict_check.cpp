#include "HostTestSupport.h"

#include "nexa/rcf/common/NexaCommon.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Realm names of this process only: test programs of other builds may run at the same time.
std::string realm(const std::string& base)
{
    return base + "-" + std::to_string(::getpid());
}

// Must spell the name exactly as the check binds it, without the leading NUL byte. For uid 1000
// and realm alpha-42 it is vela/realm/1000/alpha-42.
std::string lockName(const std::string& realmName)
{
    return "vela/realm/" + std::to_string(::geteuid()) + "/" + realmName;
}

// Whether the kernel's table of Unix sockets shows the abstract name of `realmName`.
bool lockIsBound(const std::string& realmName)
{
    std::ifstream table("/proc/net/unix");
    // The table prints the leading NUL of an abstract name as '@', and the name is the last
    // column. Comparing the end of the line therefore keeps alpha-42 from matching a line for
    // alpha-421, and the space in front pins the start of the column.
    const std::string wanted = " @" + lockName(realmName);
    for (std::string line; std::getline(table, line);)
    {
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
        {
            return true;
        }
    }
    return false;
}

// The real host's check, with the folders a file-based check would use in a fresh temporary
// folder, so that a test can show that none of them matters.
class ConflictCheckTest : public ScenarioTest
{
protected:
    // The order of these three members matters: each initializer uses the member before it, and
    // destruction runs backwards, so the guard ends before the folder is removed. The run folder
    // is only named here, not made, so a test can tell whether the check created it.
    TempDir temp;
    const std::string runtime = (temp.path() / "run" / "vela").string();
    EnvGuard runtimeDir{"VELA_RUNTIME_DIR", runtime};
};

TEST_F(ConflictCheckTest, SecondHolderInTheSameProcessConflicts)
{
    const std::string alpha = realm("alpha");
    const std::string beta = realm("beta");
    auto first = makeCommon();
    auto second = makeCommon();
    EXPECT_TRUE(first->checkForConflictingNexa(alpha));
    EXPECT_TRUE(first->checkForConflictingNexa(alpha)) << "asking again keeps the lock";
    EXPECT_FALSE(second->checkForConflictingNexa(alpha));
    // The refusal just before leaves second usable. It now holds beta, which the last check of
    // this test relies on.
    EXPECT_TRUE(second->checkForConflictingNexa(beta)) << "other realms are free";
    first.reset();
    EXPECT_TRUE(second->checkForConflictingNexa(alpha)) << "the name is free once its holder goes";
    // Moving to alpha let beta go.
    EXPECT_TRUE(makeCommon()->checkForConflictingNexa(beta));
}

TEST_F(ConflictCheckTest, TheLockIsASocketNameAndNoFile)
{
    const std::string alpha = realm("alpha");
    auto common = makeCommon();
    ASSERT_TRUE(common->checkForConflictingNexa(alpha));
    EXPECT_TRUE(lockIsBound(alpha));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "run")) << "a folder was made";
    common.reset();
    EXPECT_FALSE(lockIsBound(alpha));
}

// Runs `body` in a child process, which exits with its answer; an alarm ends a child that hangs.
int inChild(const std::function<int()>& body)
{
    // The child gets copies of the parent's objects and descriptors. It leaves through _exit,
    // which runs no destructors and no exit handlers, so a holder copied from the parent is not
    // destroyed there. The parent's own descriptor keeps the name bound when the child's copy
    // closes.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::alarm(10);
        hoststub::Journal::setEnabled(false);
        // The bodies used here answer 0 or 1, so 4 for an exception cannot be mistaken for an
        // answer.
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
    // A child ended by its alarm was killed by a signal, so WIFEXITED is false and the result is
    // -1, which matches no expected answer.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(ConflictCheckTest, SecondHolderInAnotherProcessConflicts)
{
    // Made before the fork, so the child asks for the parent's name. Calling realm in the child
    // would use the child's pid and give a different realm that is free anyway.
    const std::string alpha = realm("alpha");
    const auto childCheck = [&alpha]
    { return makeCommon()->checkForConflictingNexa(alpha) ? 1 : 0; };
    auto holder = makeCommon();
    ASSERT_TRUE(holder->checkForConflictingNexa(alpha));
    EXPECT_EQ(inChild(childCheck), 0);
    holder.reset();
    EXPECT_EQ(inChild(childCheck), 1);
}

TEST_F(ConflictCheckTest, NoEnvironmentSplitsARealm)
{
    const std::string alpha = realm("alpha");
    auto holder = makeCommon();
    ASSERT_TRUE(holder->checkForConflictingNexa(alpha));
    // The holder keeps alpha through all rows. If a variable took part in choosing the lock, a
    // changed row would look in another place, find it free and return true.
    const std::vector<std::vector<EnvGuard::Setting>> environments = {
        {{"VELA_RUNTIME_DIR", (temp.path() / "elsewhere").string()}},
        {{"VELA_RUNTIME_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", temp.path().string()}},
        {{"VELA_RUNTIME_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}},
        {{"VELA_RUNTIME_DIR", std::nullopt},
         {"XDG_RUNTIME_DIR", std::nullopt},
         {"TMPDIR", temp.path().string()}},
    };
    for (std::size_t i = 0; i < environments.size(); ++i)
    {
        SCOPED_TRACE("environment " + std::to_string(i));
        EnvGuard environment(environments[i]);
        EXPECT_FALSE(makeCommon()->checkForConflictingNexa(alpha));
    }
}

TEST_F(ConflictCheckTest, RemovingFilesFreesNoRealm)
{
    const std::string alpha = realm("alpha");
    auto holder = makeCommon();
    ASSERT_TRUE(holder->checkForConflictingNexa(alpha));
    // What a cleaner of temporary files does to any folder a lock could be in.
    std::filesystem::remove_all(temp.path() / "run");
    // An abstract name has no directory entry, so deleting files cannot release it. It lasts until
    // the sockets bound to it are closed.
    EXPECT_FALSE(makeCommon()->checkForConflictingNexa(alpha));
    EXPECT_TRUE(lockIsBound(alpha));
}

// A process of another user, started by root: it runs `prepare` under that user, reports that
// it is ready and holds what it made until the test lets it go.
class OtherUser
{
public:
    static constexpr uid_t kUid = 2000000; // no account: only its number matters

    // Two pipes join the processes. The child sends one byte through ready, 'y' or 'n', once
    // prepare has run. Nothing is ever written to hold: the child blocks reading it until the
    // parent's end closes, and what prepare opened stays open for that time.
    explicit OtherUser(const std::function<bool()>& prepare)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
        {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        m_child = ::fork();
        if (m_child == 0)
        {
            ::alarm(20);
            ::close(ready[0]);
            ::close(hold[1]);
            // Groups and gid must change before the uid, because a process that has given up root
            // may no longer change them. The && chain stops at the first failure, so prepare never
            // runs with root's rights.
            const bool made = ::setgroups(0, nullptr) == 0 && ::setgid(kUid) == 0 &&
                              ::setuid(kUid) == 0 && prepare();
            const char answer = made ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
            {
                ::_exit(2);
            }
            char ignored = 0;
            // Returns at the test's end, when it closes its end of the pipe.
            while (::read(hold[0], &ignored, 1) < 0 && errno == EINTR)
            {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        pollfd wait{ready[0], POLLIN, 0};
        char answer = 'n';
        // poll also returns 1 when the child dies and its end closes, but read then gives 0 and
        // m_ready stays false. This works because the parent has closed its own copy of the write
        // end. The limit of 10 seconds lies below the child's alarm of 20.
        m_ready = m_child > 0 && ::poll(&wait, 1, 10000) == 1 &&
                  ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~OtherUser()
    {
        ::close(m_hold);
        // Closing m_hold first is what ends the child's read; waiting before that would last until
        // the alarm. After the wait the child's locks and sockets are gone. The test for a
        // positive pid matters, since waitpid with -1 would reap any child.
        if (m_child > 0)
        {
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same child twice.
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ready() const { return m_ready; }

private:
    pid_t m_child = -1;
    int m_hold = -1;
    bool m_ready = false;
};

class ForeignHolder : public ConflictCheckTest
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
        {
            // The macro returns from SetUp, and gtest then leaves out the test body but still runs
            // TearDown.
            GTEST_SKIP() << "needs root, to act as another user";
        }
        ConflictCheckTest::SetUp();
    }
};

TEST_F(ForeignHolder, AnotherUsersLockFileInAWritableFolderTakesNoRealm)
{
    const std::string alpha = realm("alpha");
    std::filesystem::create_directories(runtime);
    // The other user must reach the folder, and may write in it.
    for (const auto& folder : {temp.path(), temp.path() / "run"})
    {
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    // An explicit chmod is needed because the umask limits the mode that create_directories gives.
    ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
    const std::string planted = runtime + "/" + alpha + ".lock";
    OtherUser other(
        [&planted]
        {
            // The descriptor is left open on purpose: the flock lasts until the child exits.
            const int fd = ::open(planted.c_str(), O_RDWR | O_CREAT, 0644);
            return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        });
    ASSERT_TRUE(other.ready());
    EXPECT_TRUE(makeCommon()->checkForConflictingNexa(alpha));
}

TEST_F(ForeignHolder, AnotherUsersSocketUnderTheNameIsRefusedByName)
{
    const std::string alpha = realm("alpha");
    // The first byte is NUL, which marks an abstract name. lockName runs here in the parent, so
    // the name carries this test's uid although the other user binds it.
    const std::string address = std::string(1, '\0') + lockName(alpha);
    OtherUser other(
        [&address]
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un name{};
            name.sun_family = AF_UNIX;
            std::memcpy(name.sun_path, address.data(), address.size());
            // The length is part of an abstract name. Passing sizeof(name) would bind a name
            // padded with NUL bytes, which is a different one, so only the bytes in use are
            // counted.
            return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&name),
                                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                            address.size())) == 0;
        });
    ASSERT_TRUE(other.ready());
    try
    {
        makeCommon()->checkForConflictingNexa(alpha);
        ADD_FAILURE() << "another user's socket was taken for a host of this user";
    }
    catch (const std::runtime_error& error)
    {
        // A foreign holder is an error that names its uid, here 2000000, and not the plain false
        // that a host of the same user gives.
        EXPECT_NE(std::string(error.what()).find("held by uid " + std::to_string(OtherUser::kUid)),
                  std::string::npos)
            << error.what();
    }
}

struct NameCase
{
    const char* name;
    // A std::string and not a C string, since one case holds a NUL byte inside the name.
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

TEST_P(InvalidRealmName, IsRejectedBeforeAnythingIsMade)
{
    const NameCase& c = GetParam();
    try
    {
        makeCommon()->checkForConflictingNexa(c.realm);
        ADD_FAILURE() << "accepted";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.shown + "\""),
                  std::string::npos)
            << error.what();
    }
    // The refusal must come before the bind, so the name may not show up in the table.
    EXPECT_FALSE(lockIsBound(c.realm));
}

// Bytes that cannot be shown plainly are expected as \x and two hex digits, so a newline between a
// and b reads a\x0Ab. NulByte passes the length 3, as the literal would otherwise end after the a.
// TooLong has 65 bytes, one more than the longest accepted name.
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

TEST_F(ConflictCheckTest, AHugeNameIsQuotedCut)
{
    const std::string huge(128 * 1024, 'r');
    try
    {
        makeCommon()->checkForConflictingNexa(huge);
        ADD_FAILURE() << "accepted";
    }
    catch (const std::invalid_argument& error)
    {
        const std::string message = error.what();
        EXPECT_NE(message.find('"' + std::string(200, 'r') +
                               "\" (cut to the first 200 of 131072 "
                               "bytes)"),
                  std::string::npos)
            << message;
        // The quoted part with its note takes 241 bytes, so this leaves at most 158 for the rest
        // and shows that the 131072 bytes are not repeated elsewhere in the message.
        EXPECT_LT(message.size(), 400u);
    }
}

TEST_F(ConflictCheckTest, PlainNamesAtTheLimitsAreAccepted)
{
    std::string longest = realm("Realm-1_x.y");
    // Pads the name with r to exactly 64 bytes; the pid stays in it.
    longest.resize(64, 'r');
    // Three dots are a plain name, although one or two are refused.
    for (const std::string& name :
         {std::string("a"), realm("Realm-1_x.y"), std::string("..."), longest})
    {
        SCOPED_TRACE(name);
        auto common = makeCommon();
        EXPECT_TRUE(common->checkForConflictingNexa(name));
        EXPECT_TRUE(lockIsBound(name));
    }
}

// No scenario makes the check another one: it is the real one in every process.
TEST_F(ConflictCheckTest, NoScenarioReplacesTheRealCheck)
{
    Scenario::reset();
    EXPECT_THROW(makeCommon()->checkForConflictingNexa("../not a name"), std::invalid_argument);
    EXPECT_THROW(Scenario::setResult(HostCall::CheckForConflictingNexa, 0), std::invalid_argument);
    const std::string alpha = realm("alpha");
    auto common = makeCommon();
    EXPECT_TRUE(common->checkForConflictingNexa(alpha));
    EXPECT_TRUE(lockIsBound(alpha));
}

} // namespace
} // namespace hosttest
