// Framework life cycle: states, the system bundle, stop and wait, restart, Start from listeners
// while the framework stops; the framework properties and the diagnostic log; bundle events.
#include "ClogCapture.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/ServiceEvent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace cppmicroservices;

// Drives frameworks through their public handles and compares the states, events, wait results,
// properties and log text they report. The life cycle tests follow one path: FrameworkFactory
// creates the framework, Init or Start brings it up, Stop asks it to end, and WaitForStop must
// return before the final state or the complete log is read. Listeners record what happens on the
// way, sometimes from another thread. Described and Printed turn values into text, so that a table
// row can hold the expected result as a string. Some expectations rest on state shared by the
// whole process, namely the working directory, the UUID counter and std::clog, so they compare
// relative values or put back what they changed.
std::string const bundlePath = FWTEST_BUNDLE_PATH;

TEST(FrameworkLifecycle, StatesAndSystemBundle)
{
    FrameworkConfiguration cfg{{"custom.key", std::string("value")}};
    auto framework = FrameworkFactory().NewFramework(cfg);
    EXPECT_EQ(framework.GetState(), Bundle::STATE_INSTALLED);
    EXPECT_EQ(framework.GetBundleId(), 0);
    EXPECT_EQ(framework.GetSymbolicName(), Constants::SYSTEM_BUNDLE_SYMBOLICNAME);
    EXPECT_EQ(framework.GetLocation(), Constants::SYSTEM_BUNDLE_LOCATION);
    // The context exists only from Init on. Until then GetBundleContext returns a handle that
    // converts to false.
    EXPECT_FALSE(framework.GetBundleContext());

    // Init alone leaves the framework in STARTING, and Start takes it on to ACTIVE. Tests that
    // call Start directly get both steps.
    framework.Init();
    EXPECT_EQ(framework.GetState(), Bundle::STATE_STARTING);
    framework.Start();
    EXPECT_EQ(framework.GetState(), Bundle::STATE_ACTIVE);
    auto ctx = framework.GetBundleContext();
    ASSERT_TRUE(ctx);
    // An any_cast to a value throws if the stored type differs, so this checks the type as well.
    // An unknown key gives an empty Any instead of an exception.
    EXPECT_EQ(any_cast<std::string>(ctx.GetProperty("custom.key")), "value");
    EXPECT_TRUE(ctx.GetProperty("unknown").Empty());
    EXPECT_EQ(ctx.GetBundle(), framework);
    EXPECT_EQ(ctx.GetBundle(0), framework);
    EXPECT_FALSE(ctx.GetBundle(12345));
    EXPECT_EQ(ctx.GetBundles().size(), 1u) << "this program carries no bundle of its own";
    // Nobody stops the framework here, so the wait uses up its 20 ms and reports that as an event
    // type, not as an exception.
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds(20)).GetType(),
              FrameworkEvent::FRAMEWORK_WAIT_TIMEDOUT);

    // Turning a Bundle back into a Framework is checked at run time: an empty handle throws, the
    // system bundle's handle is accepted.
    EXPECT_THROW(Framework{Bundle{}}, std::logic_error);
    EXPECT_NO_THROW(Framework(static_cast<Bundle>(framework)));
    EXPECT_THROW(framework.Uninstall(), std::runtime_error);

    // The shutdown may still be running when Stop returns. Only after WaitForStop can the state be
    // relied on to be RESOLVED.
    framework.Stop();
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    EXPECT_EQ(framework.GetState(), Bundle::STATE_RESOLVED);
    // This is the handle taken while the framework was active; the stop has made it invalid.
    EXPECT_FALSE(ctx);
}

TEST(FrameworkLifecycle, WaitForStopOnANeverInitialisedFrameworkReturnsAnErrorAtOnce)
{
    auto framework = FrameworkFactory().NewFramework();
    // Zero means waiting without a limit, not polling, so both values would hang or stall visibly
    // if the call really waited. With no Init there is no stop to wait for.
    for (auto timeout : {std::chrono::milliseconds(0), std::chrono::milliseconds(60000)})
    {
        FrameworkEvent const event = framework.WaitForStop(timeout);
        // Only the type marks the failure. The event itself is valid and names the framework, but
        // its exception pointer is null, so a caller must test it before rethrowing.
        EXPECT_TRUE(event);
        EXPECT_EQ(event.GetType(), FrameworkEvent::FRAMEWORK_ERROR);
        EXPECT_EQ(event.GetThrowable(), nullptr);
        EXPECT_EQ(event.GetMessage(), "");
        EXPECT_EQ(event.GetBundle(), framework);
    }
    // The failed waits leave no trace: the same framework can still be started, stopped and waited
    // for.
    framework.Start();
    framework.Stop();
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds(0)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    EXPECT_EQ(framework.WaitForStop(std::chrono::milliseconds(0)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED)
        << "after a completed stop, again at once";
}

TEST(FrameworkLifecycle, WaitForStopWakesWhenAnotherThreadStops)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    // The thread owns a copy of the handle, and mutable lets it call Stop on that copy. The stop
    // may finish before or after the main thread begins to wait, and either order has to give
    // FRAMEWORK_STOPPED.
    std::thread stopper([framework]() mutable { framework.Stop(); });
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    // Destroying a thread that is still joinable would end the program.
    stopper.join();
}

TEST(FrameworkLifecycle, RestartsAfterAStop)
{
    auto framework = FrameworkFactory().NewFramework();
    // Round 0 starts from INSTALLED, rounds 1 and 2 from the state a completed stop leaves. The
    // context is fetched anew in each round because a stop invalidates the earlier one.
    for (int round = 0; round < 3; ++round)
    {
        framework.Start();
        ASSERT_EQ(framework.GetState(), Bundle::STATE_ACTIVE) << "round " << round;
        ASSERT_TRUE(framework.GetBundleContext()) << "round " << round;
        framework.Stop();
        ASSERT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
                  FrameworkEvent::FRAMEWORK_STOPPED);
    }
}

TEST(FrameworkLifecycle, DroppingTheLastHandleStopsARunningFramework)
{
    // Both contexts are declared outside the block so that they outlive the framework handle. They
    // do not keep the framework running, which is what the checks after the block show.
    BundleContext ctx;
    BundleContext bundleCtx;
    // The listener holds its own share of the vector, so the vector lives as long as either side
    // needs it.
    auto events = std::make_shared<std::vector<std::string>>();
    {
        auto framework = FrameworkFactory().NewFramework();
        framework.Start();
        ctx = framework.GetBundleContext();
        ASSERT_TRUE(ctx);
        // Locals die in reverse order, so at the end of the block this handle goes before the
        // framework's. The stop then runs inside the destructor of the framework handle.
        Bundle bundle = ctx.InstallBundles(bundlePath).at(0);
        bundle.Start();
        bundleCtx = bundle.GetBundleContext();
        // Added after bundle.Start(), so the list holds events of the stop only. The returned
        // token is dropped, and the listener stays registered all the same.
        ctx.AddBundleListener(
            [events](BundleEvent const& e)
            {
                std::ostringstream text;
                text << e.GetType() << " " << e.GetBundle().GetSymbolicName();
                events->push_back(text.str());
            });
    }
    EXPECT_FALSE(ctx);
    EXPECT_FALSE(bundleCtx);
    // The system bundle announces STOPPING first, then the installed bundle goes through STOPPING
    // and STOPPED. No STOPPED event of the system bundle is expected.
    EXPECT_EQ(*events, (std::vector<std::string>{"STOPPING system_bundle", "STOPPING fwtest_bundle",
                                                 "STOPPED fwtest_bundle"}))
        << "stopped before the handle's destruction returned";
}

// Any handle of the system bundle keeps the framework, however it was had: from the framework
// itself, from a context, or from a service reference of the system bundle.
TEST(FrameworkLifecycle, EveryHandleOfTheSystemBundleKeepsTheFrameworkRunning)
{
    struct Case
    {
        char const* name;
        // Obtains a handle of the system bundle from a running framework by one particular route.
        std::function<Bundle(Framework&)> handle;
    } const cases[] = {
        {"Framework::GetBundleContext().GetBundle()",
         [](Framework& f) { return f.GetBundleContext().GetBundle(); }},
        {"BundleContext::GetBundle(0)",
         [](Framework& f) { return f.GetBundleContext().GetBundle(0); }},
        {"ServiceReference::GetBundle() of a service the system bundle registered",
         [](Framework& f)
         {
             auto context = f.GetBundleContext();
             // The returned registration is dropped at once, yet the service stays registered, so
             // the next line can find it. Its reference leads back to the bundle of the context
             // used here.
             context.RegisterService<std::string>(std::make_shared<std::string>("s"));
             return context.GetServiceReference<std::string>().GetBundle();
         }},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives longer than the block below, so after that block it is the one handle left. It is
        // filled late because a Framework has to be built from a system bundle handle.
        std::optional<Framework> kept;
        {
            auto framework = FrameworkFactory().NewFramework();
            framework.Start();
            kept.emplace(c.handle(framework));
        }
        EXPECT_EQ(kept->GetState(), Bundle::STATE_ACTIVE) << "stopped under a live handle";
        kept->Stop();
        EXPECT_EQ(kept->WaitForStop(std::chrono::seconds(10)).GetType(),
                  FrameworkEvent::FRAMEWORK_STOPPED);
        EXPECT_NO_THROW(kept->Start()) << "a kept handle can start its framework again";
        kept->Stop();
        // The second stop is waited for too, so that no shutdown runs on into the next case.
        kept->WaitForStop(std::chrono::seconds(10));
    }
}

TEST(FrameworkLifecycle, StopFromAListenerDoesNotDeadlock)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    // RegisterService below triggers this listener, so Stop is called from inside a call into the
    // very framework it stops. The shutdown can raise further service events, in which case Stop
    // has to cope with a framework that is already stopping.
    ListenerToken token =
        ctx.AddServiceListener([framework](ServiceEvent const&) mutable { framework.Stop(); });
    EXPECT_TRUE(token);
    struct Dummy
    {
    };
    ctx.RegisterService<Dummy>(std::make_shared<Dummy>());
    EXPECT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
}

// A bundle listener that always throws, and a framework listener that answers each
// FRAMEWORK_ERROR by calling Start() on a thread of its own and joining it: what that Start did,
// and what the listener saw.
class StartFromErrorListener
{
public:
    // Needs a started framework, since the listeners are added through its context. The exception
    // of the bundle listener is caught by the framework and handed to the framework listener as a
    // FRAMEWORK_ERROR. That listener keeps this object's address and is not removed here, so the
    // object must live until WaitForStop has returned.
    explicit StartFromErrorListener(Framework& f) : framework(f)
    {
        auto ctx = framework.GetBundleContext();
        bundleToken = ctx.AddBundleListener([](BundleEvent const&)
                                            { throw std::runtime_error("listener refuses"); });
        frameworkToken = ctx.AddFrameworkListener(
            [this](FrameworkEvent const& e)
            {
                if (e.GetType() != FrameworkEvent::FRAMEWORK_ERROR)
                {
                    return;
                }
                // State and thread are read before the nested Start, so they describe the moment
                // of delivery. The last field stays empty until the starter thread fills it.
                Seen seen{e.GetMessage(), Thrown(e.GetThrowable()), framework.GetState(),
                          std::this_thread::get_id(), ""};
                // The framework waits for this listener, and the listener waits for Start in join.
                // If Start in turn waited for a running stop to end, none of the three could go
                // on, so it has to return or throw at once. Capturing seen by reference works
                // because join comes before any further use of it.
                std::thread starter(
                    [this, &seen]
                    {
                        try
                        {
                            framework.Start();
                            seen.start = "returned";
                        }
                        catch (std::runtime_error const& ex)
                        {
                            // Caught inside the thread because an exception that leaves a thread
                            // function ends the program.
                            seen.start = std::string("std::runtime_error: ") + ex.what();
                        }
                    });
                starter.join();
                // An error can arrive on the framework's stop thread while the test reads the
                // list, so both sides take the mutex. It is taken only after join, which keeps it
                // free during the nested Start.
                std::lock_guard<std::mutex> lock(mutex);
                errors.push_back(seen);
            });
    }

    // One FRAMEWORK_ERROR as delivered. The start member is "returned", or "std::runtime_error: "
    // followed by the exception's text.
    struct Seen
    {
        std::string message;
        std::string throwable;
        Bundle::State state;
        std::thread::id thread;
        std::string start;
    };

    // Returns a copy made under the lock, so the caller can examine it while further errors
    // arrive.
    std::vector<Seen> Errors()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return errors;
    }

private:
    // An exception_ptr can be read only by throwing it again. The pointer must not be null, which
    // holds for errors that come from the throwing bundle listener.
    static std::string Thrown(std::exception_ptr e)
    {
        try
        {
            std::rethrow_exception(e);
        }
        catch (std::exception const& ex)
        {
            return ex.what();
        }
        catch (...)
        {
            return "?";
        }
    }

    // A reference, not a copy of the handle: this object does not keep the framework running, and
    // the referenced handle must outlive it.
    Framework& framework;
    ListenerToken bundleToken;
    ListenerToken frameworkToken;
    std::mutex mutex;
    std::vector<Seen> errors;
};

TEST(FrameworkLifecycle, StartFromAListenerThreadWhileStoppingThrowsAtOnce)
{
    // Each cause raises exactly one bundle event and therefore one error. Installing delivers it
    // on the calling thread while ACTIVE, so the nested Start simply returns. Stopping delivers it
    // on another thread while STOPPING, so the nested Start throws.
    struct Case
    {
        std::string scenario;
        std::function<void(Framework&)> cause;
        bool onCallersThread;
        Bundle::State stateSeen;
        std::string start;
        Bundle::State stateAfter;
    } const cases[] = {
        {"BUNDLE_INSTALLED while ACTIVE",
         [](Framework& f) { f.GetBundleContext().InstallBundles(bundlePath); }, true,
         Bundle::STATE_ACTIVE, "returned", Bundle::STATE_ACTIVE},
        {"the system bundle's BUNDLE_STOPPING",
         [](Framework& f)
         {
             // The error arrives on the stop's own thread, so the wait is part of the cause;
             // without it the errors would be read too early. A failing ASSERT here leaves only
             // the lambda, not the whole test.
             f.Stop();
             // Bounded, so that a deadlock fails here instead of hanging.
             ASSERT_EQ(f.WaitForStop(std::chrono::seconds(20)).GetType(),
                       FrameworkEvent::FRAMEWORK_STOPPED);
         },
         false, Bundle::STATE_STOPPING, "std::runtime_error: INTERNAL ERROR, Illegal state, 16",
         Bundle::STATE_RESOLVED},
    };
    for (auto const& c : cases)
    {
        auto framework = FrameworkFactory().NewFramework();
        framework.Start();
        // Created after Start, so that bundle events of the start itself do not reach the throwing
        // listener and spoil the count of one.
        StartFromErrorListener probe(framework);
        c.cause(framework);
        auto const errors = probe.Errors();
        // ASSERT, because the lines below index element 0.
        ASSERT_EQ(errors.size(), 1u) << c.scenario;
        EXPECT_EQ(errors[0].message, "Bundle listener threw an exception") << c.scenario;
        EXPECT_EQ(errors[0].throwable, "listener refuses") << c.scenario;
        EXPECT_EQ(errors[0].thread == std::this_thread::get_id(), c.onCallersThread) << c.scenario;
        EXPECT_EQ(errors[0].state, c.stateSeen) << c.scenario;
        EXPECT_EQ(errors[0].start, c.start) << c.scenario;
        EXPECT_EQ(framework.GetState(), c.stateAfter) << c.scenario;
        // In the first case this stop causes a further error, which is why the errors were copied
        // before. In the second case the framework has already stopped and the calls must simply
        // return. The wait has to finish before the probe is destroyed at the end of the round.
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(20));
    }
}

TEST(FrameworkLifecycle, StartWhileActiveReturnsWithoutASecondStartedEvent)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    int started = 0;
    auto token = framework.GetBundleContext().AddFrameworkListener(
        [&](FrameworkEvent const& e)
        { started += e.GetType() == FrameworkEvent::FRAMEWORK_STARTED; });
    // On an ACTIVE framework both Start and Init return without effect: no second STARTED event,
    // no change of state.
    framework.Start();
    framework.Init();
    // The listener refers to the local counter, which dies before the framework handle does. Since
    // that handle's destruction stops the framework, the listener has to be gone by then.
    framework.GetBundleContext().RemoveListener(std::move(token));
    EXPECT_EQ(started, 0);
    EXPECT_EQ(framework.GetState(), Bundle::STATE_ACTIVE);
}

// A property's type and value, for tables; "empty" for an empty Any.
std::string Described(Any const& value)
{
    if (value.Empty())
    {
        return "empty";
    }
    // Given a pointer, any_cast returns null on a mismatch instead of throwing, so the types can
    // be tried in turn. The match is exact: Any(258) skips the bool test and gives "int 258".
    if (auto const* b = any_cast<bool>(&value))
    {
        return std::string("bool ") + (*b ? "true" : "false");
    }
    if (auto const* i = any_cast<int>(&value))
    {
        return "int " + std::to_string(*i);
    }
    if (auto const* text = any_cast<std::string>(&value))
    {
        return "string " + *text;
    }
    // The name of a type depends on the compiler, so no table expects this form.
    return std::string("other ") + value.Type().name();
}

std::string WorkingDirectory()
{
    // With a null buffer and size 0 the C library allocates the string itself, so it has to be
    // released with free. A failure gives null, which becomes an empty string.
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    return path ? path.get() : "";
}

TEST(FrameworkProperties, DefaultsAndTheKeysAConfigurationCannotChange)
{
    // Declared before the frameworks, so it also outlives the log output of the stop that runs
    // when the custom handle is destroyed.
    std::ostringstream log;
    FrameworkConfiguration const configured{
        {Constants::FRAMEWORK_LOG, true},
        {Constants::FRAMEWORK_THREADING_SUPPORT, Constants::FRAMEWORK_THREADING_SINGLE},
        {Constants::FRAMEWORK_WORKING_DIR, std::string("/somewhere")},
        {Constants::FRAMEWORK_STORAGE, std::string("/tmp/storage")},
        {Constants::FRAMEWORK_VERSION, std::string("1.0.0")},
        {Constants::FRAMEWORK_VENDOR, std::string("someone")},
        {Constants::LIBRARY_LOAD_OPTIONS, 258},
        {"custom.Key", std::string("kept")},
    };
    // The second column is checked on the plain framework, the third on the configured one.
    // Threading support, version and vendor read the same in both, as the framework sets them
    // whatever the configuration says. The other settings follow it, such as the load options with
    // 1 by default and 258 when configured. The two spellings of the custom key show that case
    // matters.
    struct Case
    {
        std::string key;
        std::string byDefault;
        std::string whenConfigured;
    } const cases[] = {
        {Constants::FRAMEWORK_LOG, "bool false", "bool true"},
        {Constants::FRAMEWORK_THREADING_SUPPORT, "string multi", "string multi"},
        {Constants::FRAMEWORK_WORKING_DIR, "string " + WorkingDirectory(), "string /somewhere"},
        {Constants::FRAMEWORK_STORAGE, "string fwdir", "string /tmp/storage"},
        {Constants::FRAMEWORK_VERSION, "string 3.8.12", "string 3.8.12"},
        {Constants::FRAMEWORK_VENDOR, "string CppMicroServices", "string CppMicroServices"},
        {Constants::LIBRARY_LOAD_OPTIONS, "int 1", "int 258"},
        {"custom.Key", "empty", "string kept"},
        {"CUSTOM.KEY", "empty", "empty"},
    };
    auto plain = FrameworkFactory().NewFramework();
    auto custom = FrameworkFactory().NewFramework(configured, &log);
    plain.Start();
    custom.Start();
    for (auto const& c : cases)
    {
        EXPECT_EQ(Described(plain.GetBundleContext().GetProperty(c.key)), c.byDefault) << c.key;
        EXPECT_EQ(Described(custom.GetBundleContext().GetProperty(c.key)), c.whenConfigured)
            << c.key;
    }
    // The complete map is case-sensitive as well, unlike the map of a bundle's headers.
    AnyMap const all = custom.GetBundleContext().GetProperties();
    EXPECT_EQ(all.GetType(), AnyMap::UNORDERED_MAP);
    EXPECT_EQ(all.count("custom.Key"), 1u);
    EXPECT_EQ(all.count("CUSTOM.KEY"), 0u);
}

TEST(FrameworkProperties, AFrameworkLogThatIsNoBoolIsRefused)
{
    // NewFramework itself throws, before any Init. Neither the text "true" nor the number 1 is
    // converted, as the stored type must be exactly bool.
    for (Any value : {Any(std::string("true")), Any(1)})
    {
        FrameworkConfiguration const cfg{{Constants::FRAMEWORK_LOG, value}};
        EXPECT_THROW(FrameworkFactory().NewFramework(cfg), BadAnyCastException)
            << value.Type().name();
    }
}

TEST(FrameworkProperties, TheWorkingDirectoryIsTheOneOfTheFirstFramework)
{
    auto const cwd = WorkingDirectory();
    // The directory is recorded once per process. In a full run an earlier test may have caused
    // that already, which gives the same result as long as no test leaves the directory changed.
    auto first = FrameworkFactory().NewFramework();
    ASSERT_EQ(::chdir("/"), 0);
    auto second = FrameworkFactory().NewFramework();
    // Restored before anything is checked, so that a failing expectation cannot leave later tests
    // running in the root directory.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    second.Start();
    EXPECT_EQ(Described(second.GetBundleContext().GetProperty(Constants::FRAMEWORK_WORKING_DIR)),
              "string " + cwd);
}

// The deprecated Bundle::GetProperty is the way to see the properties before Init.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The number in "04f4f884-31bb-45c0-b176-" + 8 lower-case hex digits.
unsigned long UuidNumber(Framework const& framework)
{
    // Throws if the property is absent, so the framework must have been through Init.
    auto const uuid = any_cast<std::string>(framework.GetProperty(Constants::FRAMEWORK_UUID));
    std::string const prefix = "04f4f884-31bb-45c0-b176-";
    // A start position beyond the end would make substr throw. With min, a UUID that is too short
    // gives no digits and is reported by the checks below.
    std::string const digits = uuid.substr(std::min(uuid.size(), prefix.size()));
    EXPECT_EQ(uuid.substr(0, prefix.size()), prefix) << uuid;
    EXPECT_EQ(digits.size(), 8u) << uuid;
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << uuid;
    // Digits "00030001" give 3 * 65536 + 1 = 196609: framework number 3 in the upper half, its
    // first Init in the lower.
    return std::stoul(digits, nullptr, 16);
}

TEST(FrameworkProperties, EveryInitSetsAUuidCountingFrameworksAndInits)
{
    auto first = FrameworkFactory().NewFramework();
    EXPECT_TRUE(first.GetProperty(Constants::FRAMEWORK_UUID).Empty()) << "absent before Init";
    first.Init();
    auto const firstInit = UuidNumber(first);
    // Only the lower 16 bits are predictable. The upper half depends on how many frameworks the
    // process has created before, so the later checks compare with firstInit.
    EXPECT_EQ(firstInit % 65536, 1u);
    first.Stop();
    first.WaitForStop(std::chrono::seconds(10));
    // Start runs Init again after a stop, which raises the lower half by one, for example from
    // 0x00050001 to 0x00050002.
    first.Start();
    EXPECT_EQ(UuidNumber(first), firstInit + 1) << "the second Init of the same framework";

    // A NewFramework that fails counts as well.
    FrameworkConfiguration const refused{{Constants::FRAMEWORK_LOG, 0}};
    EXPECT_THROW(FrameworkFactory().NewFramework(refused), BadAnyCastException);
    auto second = FrameworkFactory().NewFramework();
    second.Init();
    // The refused framework took one number and this one the next, while the lower half is 1
    // again: 0x00050001 becomes 0x00070001.
    EXPECT_EQ(UuidNumber(second), firstInit + 2 * 65536);
}

TEST(FrameworkProperties, LoadOptionsThatAreNoIntAreReplacedAtInit)
{
    FrameworkConfiguration const cfg{{Constants::LIBRARY_LOAD_OPTIONS, std::string("lazy")}};
    auto framework = FrameworkFactory().NewFramework(cfg);
    // Until Init the configured value stands as given. Init then puts the default 1 in its place
    // without an exception, whereas a wrong type for the log setting already fails in
    // NewFramework.
    EXPECT_EQ(Described(framework.GetProperty(Constants::LIBRARY_LOAD_OPTIONS)), "string lazy");
    framework.Init();
    EXPECT_EQ(Described(framework.GetProperty(Constants::LIBRARY_LOAD_OPTIONS)), "int 1");
}

TEST(FrameworkProperties, BundleGetPropertyLooksInTheManifestThenInTheFrameworkProperties)
{
    // The key bundle.vendor is also in the bundle's manifest, with the value "test", so it shows
    // which source wins.
    FrameworkConfiguration const cfg{{"custom.key", std::string("framework")},
                                     {"bundle.vendor", std::string("framework")}};
    auto framework = FrameworkFactory().NewFramework(cfg);
    framework.Start();
    Bundle const bundle = framework.GetBundleContext().InstallBundles(bundlePath).at(0);
    // For the bundle, the manifest hides the framework property of the same name, and keys found
    // only in the framework properties still come through. The upper-case spelling finds nothing
    // in either place. For the framework, only its properties are searched.
    struct Case
    {
        std::string who;
        Bundle target;
        std::string key;
        std::string expected;
    } const cases[] = {
        {"bundle", bundle, "bundle.vendor", "string test"},
        {"bundle", bundle, "BUNDLE.VENDOR", "empty"},
        {"bundle", bundle, "custom.key", "string framework"},
        {"bundle", bundle, Constants::FRAMEWORK_VERSION, "string 3.8.12"},
        {"bundle", bundle, "missing", "empty"},
        {"framework", framework, "bundle.symbolic_name", "empty"},
        {"framework", framework, "bundle.vendor", "string framework"},
        {"framework", framework, "custom.key", "string framework"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(Described(c.target.GetProperty(c.key)), c.expected) << c.who << " " << c.key;
    }
    EXPECT_TRUE(bundle.GetProperty("scr").Type() == typeid(std::map<std::string, Any>))
        << "nested manifest objects come as std::map";
    // The framework's headers do hold the symbolic name, although GetProperty does not find it
    // there. GetProperties is empty even though single configured keys can be read.
    EXPECT_EQ(framework.GetHeaders().count("bundle.symbolic_name"), 1u);
    EXPECT_TRUE(framework.GetProperties().empty());
}

#pragma GCC diagnostic pop

// Whether `text` is exactly one message "In <function> at <file>:<line> : <what>".
bool IsMessage(std::string const& text, std::string const& what)
{
    // Takes the first " at " and the last " : what", and requires the text to end right after the
    // latter. For "In f at a.cpp:12 : created" at is 4 and tail is 16, and 16 + 3 + 7 is the full
    // length of 26.
    auto const at = text.find(" at ");
    auto const tail = text.rfind(" : " + what);
    if (text.rfind("In ", 0) != 0 || at == std::string::npos || tail == std::string::npos ||
        tail + 3 + what.size() != text.size())
    {
        return false;
    }
    // In that example this is "a.cpp:12". The last colon separates the line number, so colons
    // within the path do no harm, and at least one digit has to follow.
    auto const place = text.substr(at + 4, tail - at - 4);
    auto const colon = place.rfind(':');
    return colon != std::string::npos && colon + 1 < place.size() &&
           place.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

TEST(FrameworkLog, TheDiagnosticTextsGoToTheGivenStream)
{
    std::ostringstream out;
    FrameworkConfiguration const cfg{{Constants::FRAMEWORK_LOG, true}};
    auto framework = FrameworkFactory().NewFramework(cfg, &out);
    // Checked before Start, because later messages are appended to the same text and it would no
    // longer be a single message.
    EXPECT_TRUE(IsMessage(out.str(), "created")) << out.str();
    framework.Start();
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
    std::string const text = out.str();
    // The leading " : " ties each part to the message itself, so a function or file name
    // containing the same word does not count.
    for (std::string const part :
         {" : created", " : initializing", " : inited", " : Library Load Options = 1", " : uninit"})
    {
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing in " << text;
    }
    // Adding 3 skips " : " and points at the "c" of the first "created". If "createdIn " is
    // missing, find returns npos and the comparison fails.
    EXPECT_EQ(text.find("createdIn "), text.find(" : created") + 3)
        << "the next message follows without a newline: " << text;
}

TEST(FrameworkLog, WithoutAStreamTheTextsGoToClog)
{
    // Set up before the framework exists and read after the inner block has destroyed it, so the
    // messages from creation to shutdown are all in.
    velatest::ClogCapture captured;
    {
        FrameworkConfiguration const cfg{{Constants::FRAMEWORK_LOG, true}};
        auto framework = FrameworkFactory().NewFramework(cfg);
        framework.Start();
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
    }
    EXPECT_NE(captured.text.str().find(" : created"), std::string::npos) << captured.text.str();
    EXPECT_NE(captured.text.str().find(" : uninit"), std::string::npos) << captured.text.str();
}

TEST(FrameworkLog, NothingIsWrittenWhenTheLogIsOff)
{
    // The log is off both when the key is absent and when it is explicitly false.
    for (FrameworkConfiguration const& cfg :
         {FrameworkConfiguration{}, FrameworkConfiguration{{Constants::FRAMEWORK_LOG, false}}})
    {
        std::ostringstream out;
        auto framework = FrameworkFactory().NewFramework(cfg, &out);
        framework.Start();
        // Installing and starting a bundle makes sure that these steps write nothing either.
        framework.GetBundleContext().InstallBundles(bundlePath).at(0).Start();
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
        EXPECT_EQ(out.str(), "");
    }
}

// Uses a fresh stream for each value, so no formatting state carries over from one check to the
// next.
template <class T>
std::string Printed(T const& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

TEST(BundleEventValues, DefaultEventIsAnInvalidUninstalledEvent)
{
    // The type of a default event is a real one, so it cannot show that the event is empty; only
    // the conversion to bool does. Printing makes the difference too, with "NONE" instead of
    // "UNINSTALLED".
    BundleEvent const event;
    EXPECT_FALSE(event);
    EXPECT_EQ(event.GetType(), BundleEvent::BUNDLE_UNINSTALLED);
    EXPECT_FALSE(event.GetBundle());
    EXPECT_FALSE(event.GetOrigin());
    EXPECT_EQ(event, BundleEvent());
    EXPECT_EQ(Printed(event), "NONE");
}

TEST(BundleEventValues, TypesPrintByNameExceptUpdated)
{
    // BUNDLE_UPDATED has no printed name and takes the same fallback as a value outside the
    // enumeration. The fallback shows the number in decimal, so 0x400 appears as 1024.
    struct Case
    {
        BundleEvent::Type type;
        std::string printed;
    } const cases[] = {
        {BundleEvent::BUNDLE_INSTALLED, "INSTALLED"},
        {BundleEvent::BUNDLE_STARTED, "STARTED"},
        {BundleEvent::BUNDLE_STOPPED, "STOPPED"},
        {BundleEvent::BUNDLE_UPDATED, "Unknown bundle event type (8)"},
        {BundleEvent::BUNDLE_UNINSTALLED, "UNINSTALLED"},
        {BundleEvent::BUNDLE_RESOLVED, "RESOLVED"},
        {BundleEvent::BUNDLE_UNRESOLVED, "UNRESOLVED"},
        {BundleEvent::BUNDLE_STARTING, "STARTING"},
        {BundleEvent::BUNDLE_STOPPING, "STOPPING"},
        {BundleEvent::BUNDLE_LAZY_ACTIVATION, "LAZY_ACTIVATION"},
        {static_cast<BundleEvent::Type>(0x400), "Unknown bundle event type (1024)"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(Printed(c.type), c.printed) << static_cast<int>(c.type);
    }
}

TEST(BundleEventValues, AnEventPrintsTypeIdNameAndLocation)
{
    // Neither Init nor Start is needed, since id, name and location of the system bundle are there
    // from creation.
    auto framework = FrameworkFactory().NewFramework();
    EXPECT_EQ(Printed(BundleEvent(BundleEvent::BUNDLE_STARTED, framework)),
              "STARTED #0 (system_bundle at System Bundle)");
    // With the bundle itself as origin, the event equals one built without naming an origin.
    BundleEvent const withOrigin(BundleEvent::BUNDLE_INSTALLED, framework, framework);
    EXPECT_EQ(withOrigin.GetOrigin(), framework);
    EXPECT_EQ(withOrigin, BundleEvent(BundleEvent::BUNDLE_INSTALLED, framework));
}

} // namespace
