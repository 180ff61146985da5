// This test program is a bundle file itself: an archive holding main/manifest.json is appended to
// it after the link, and the bundle's activator is found among the program's own symbols, which
// the link exports (-rdynamic). The framework installs that bundle at every Init and starts it
// without loading any library.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/GetBundleContext.h"
#include "cppmicroservices/SharedLibraryException.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// Defines what this program's GetBundleContext() reads and the framework sets when it starts the
// bundle. It stands outside the unnamed namespace because the framework has to find the symbol in
// the program by name.
CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace
{
using namespace cppmicroservices;

// How the activator's next Start ends: by returning, or by one of three kinds of exception.
enum class StartMode
{
    Succeed,
    SystemError,
    RuntimeError,
    NonStandard
};

// The framework creates the activator, so the tests have no instance to reach; they steer and
// observe it through these globals instead. SetUp resets the mode and both counters, as they
// outlive a single test.
std::atomic<StartMode> startMode{StartMode::Succeed};
std::atomic<int> starts{0};
std::atomic<int> stops{0};
// Whether the context handed to Start was the one this program's GetBundleContext() returns.
std::atomic<bool> ownContextSet{false};

class MainActivator : public BundleActivator
{
public:
    void Start(BundleContext context) override
    {
        ++starts;
        // Checked inside Start, while the context is valid. The first half matters because two
        // invalid contexts could compare equal and pass for a match.
        ownContextSet = context && GetBundleContext() == context;
        switch (startMode.load())
        {
        case StartMode::Succeed:
            return;
        case StartMode::SystemError:
            throw std::system_error(std::error_code(), "test");
        case StartMode::RuntimeError:
            throw std::runtime_error("rt boom");
        case StartMode::NonStandard:
            // An int is no std::exception and carries no text, so the framework can report only
            // "unknown".
            throw 42;
        }
    }
    void Stop(BundleContext) override { ++stops; }
};

// Follows the link to the running executable, which is also the location of the program's bundle.
// readlink writes no terminating zero, so the string is built from the returned length; on failure
// the result is empty.
std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    auto const n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// Gives each test a new framework that is not yet initialized: the test itself calls Init or
// Start. TearDown stops it and waits up to ten seconds for the shutdown to end.
class EmbeddedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        starts = 0;
        stops = 0;
        startMode = StartMode::Succeed;
    }
    void TearDown() override
    {
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
    }

    // Finds the program's bundle by its location. Unless there is exactly one match it returns an
    // invalid Bundle, which a test can check as a condition. The framework must be initialized
    // first.
    Bundle Main()
    {
        auto bundles = framework.GetBundleContext().GetBundles(ProgramPath());
        return bundles.size() == 1 ? bundles[0] : Bundle();
    }

    Framework framework = FrameworkFactory().NewFramework();
};

} // namespace

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(MainActivator)

namespace
{

TEST_F(EmbeddedTest, InitInstallsTheProgramsBundleWithoutStartingIt)
{
    // Init alone already makes the framework's context usable and installs the bundle; no
    // activator has run at this point.
    framework.Init();
    auto const bundles = framework.GetBundleContext().GetBundles();
    ASSERT_EQ(bundles.size(), 2u) << "the system bundle and the program's";
    // In no particular order, as in the library.
    Bundle const& main = bundles[0].GetBundleId() == 0 ? bundles[1] : bundles[0];
    EXPECT_EQ(main.GetBundleId(), 1);
    EXPECT_EQ(main.GetSymbolicName(), "main");
    EXPECT_EQ(main.GetVersion().ToString(), "0.1.0");
    EXPECT_EQ(main.GetLocation(), ProgramPath());
    EXPECT_EQ(main.GetState(), Bundle::STATE_INSTALLED);
    EXPECT_EQ(starts, 0);
}

TEST_F(EmbeddedTest, StartingItCallsTheActivatorOfTheProgram)
{
    framework.Start();
    Bundle main = Main();
    ASSERT_TRUE(main);
    main.Start();
    EXPECT_EQ(main.GetState(), Bundle::STATE_ACTIVE);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(ownContextSet) << "the program's own context getter was set";
    EXPECT_EQ(GetBundleContext(), main.GetBundleContext());
    main.Stop();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(GetBundleContext()) << "the context is invalid once the bundle stopped";
}

// The location decides first: the same path gives back the installed bundle. Another spelling
// counts as a new location, so the install goes on until the symbolic name and version clash.
TEST_F(EmbeddedTest, InstallingTheProgramAgainYieldsTheSameBundleOrASpellingConflict)
{
    framework.Start();
    Bundle const main = Main();
    auto const again = framework.GetBundleContext().InstallBundles(ProgramPath());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], main);

    auto const path = ProgramPath();
    // Puts "/." before the last slash, so "/x/prog" becomes "/x/./prog": another string for the
    // same file.
    auto const otherSpelling =
        path.substr(0, path.rfind('/')) + "/." + path.substr(path.rfind('/'));
    try
    {
        framework.GetBundleContext().InstallBundles(otherSpelling);
        FAIL() << otherSpelling << " installed a second time";
    }
    catch (std::runtime_error const& e)
    {
        std::string const expected =
            "a bundle with same symbolic name and version is already installed (main, 0.1.0)";
        EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
}

TEST_F(EmbeddedTest, EveryFrameworkInstallsItOnceAndARestartKeepsIt)
{
    framework.Start();
    auto other = FrameworkFactory().NewFramework();
    other.Start();
    EXPECT_EQ(other.GetBundleContext().GetBundles(ProgramPath()).size(), 1u);
    other.Stop();
    other.WaitForStop(std::chrono::seconds(10));

    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
    framework.Start();
    // The system bundle and the program's: the restart neither loses the bundle nor installs it
    // twice.
    EXPECT_EQ(framework.GetBundleContext().GetBundles().size(), 2u);
}

TEST_F(EmbeddedTest, ActivatorFailuresReachTheCallerOfStart)
{
    // Only two of the cases carry this prefix. A std::system_error reaches the caller as a
    // SharedLibraryException whose text is the original "test: Success" with the code's message,
    // "Success", added once more.
    std::string const prefix = "Bundle main (location= " + ProgramPath() + ") start failed: ";
    struct Case
    {
        StartMode mode;
        std::string type;
        std::string message;
    } const cases[] = {
        {StartMode::SystemError, "SharedLibraryException", "test: Success: Success"},
        {StartMode::RuntimeError, "std::runtime_error", prefix + "rt boom"},
        {StartMode::NonStandard, "std::runtime_error", prefix + "unknown"},
    };
    framework.Start();
    Bundle main = Main();
    for (auto const& c : cases)
    {
        startMode = c.mode;
        // Stays "nothing" if Start throws neither of the two types caught below, so the comparison
        // then fails with a readable value.
        std::string type = "nothing";
        std::string message;
        try
        {
            // SharedLibraryException is itself a std::runtime_error, so its handler must come
            // first or the general one would take it.
            main.Start();
        }
        catch (SharedLibraryException const& e)
        {
            type = "SharedLibraryException";
            message = e.what();
            EXPECT_EQ(e.code(), std::error_code());
            EXPECT_EQ(e.GetBundle(), main);
        }
        catch (std::runtime_error const& e)
        {
            type = "std::runtime_error";
            message = e.what();
        }
        EXPECT_EQ(type, c.type) << c.message;
        EXPECT_EQ(message, c.message);
        // The failed start leaves the bundle resolved, not active, which lets the next pass start
        // the same bundle again.
        EXPECT_EQ(main.GetState(), Bundle::STATE_RESOLVED) << c.message;
    }
    // Without this the activator would go on throwing as in the last case.
    startMode = StartMode::Succeed;
    main.Start();
    EXPECT_EQ(main.GetState(), Bundle::STATE_ACTIVE) << "starts after the failures";
}

} // namespace
