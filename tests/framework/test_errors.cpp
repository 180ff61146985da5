// The exception type and message of each call the framework refuses, as CppMicroServices 3.8
// throws them: arguments are checked before the context, handles of uninstalled bundles refuse
// registry queries, and a failing activator or library load reports the bundle.
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/IllegalStateException.h"
#include "cppmicroservices/ServiceObjects.h"
#include "cppmicroservices/SharedLibraryException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;

// Records what each refused call throws as a pair of type name and message, and compares it with
// the expected pair. Most tests list calls as CallCase rows; ExpectEach runs each through Attempt,
// which turns an exception into an Outcome. The fixture prepares the handles these calls need: a
// valid reference, one whose service was unregistered, an installed bundle and a context that has
// expired. The last test uses no fixture, because it has to control exactly who holds a
// registration while the framework stops.
std::string const bundlePath = FWTEST_BUNDLE_PATH;

struct Foo
{
    virtual ~Foo() = default;
};

struct FooImpl : Foo
{
};

/// What a call threw: the most derived of the types the framework uses, and the message.
struct Outcome
{
    // The literal "nothing" with an empty message stands for a call that returned normally, so
    // success and failure fit in the same table.
    std::string type;
    std::string message;

    bool operator==(Outcome const& o) const { return type == o.type && message == o.message; }
};

// Lets a failed EXPECT_EQ print both outcomes in readable form.
std::ostream& operator<<(std::ostream& os, Outcome const& o)
{
    return os << o.type << " (\"" << o.message << "\")";
}

// The handlers go from derived to base, since the first match wins: with std::logic_error ahead of
// std::invalid_argument, an invalid argument would be reported as a plain logic error. A new
// exception type belongs above its bases. Something not derived from std::exception passes through
// to the caller.
Outcome Attempt(std::function<void()> const& call)
{
    try
    {
        call();
        return {"nothing", ""};
    }
    catch (IllegalStateException const& e)
    {
        return {"IllegalStateException", e.what()};
    }
    catch (SharedLibraryException const& e)
    {
        return {"SharedLibraryException", e.what()};
    }
    catch (std::invalid_argument const& e)
    {
        return {"std::invalid_argument", e.what()};
    }
    catch (std::logic_error const& e)
    {
        return {"std::logic_error", e.what()};
    }
    catch (std::runtime_error const& e)
    {
        return {"std::runtime_error", e.what()};
    }
    catch (std::exception const& e)
    {
        return {"std::exception", e.what()};
    }
}

/// One row of a table: a call and what it throws.
struct CallCase
{
    std::string call;
    // Wrapped in a function so that the call runs inside Attempt and not while the table is being
    // built.
    std::function<void()> run;
    Outcome expected;
};

void ExpectEach(std::vector<CallCase> const& cases)
{
    for (auto const& c : cases)
    {
        // A non-fatal check, so the rows after a mismatch still run; the label tells which call it
        // was.
        EXPECT_EQ(Attempt(c.run), c.expected) << c.call;
    }
}

class ErrorTest : public ::testing::Test
{
protected:
    // The order matters: the framework must run before its context is used, and each reference or
    // context is taken while its source is alive, before that source is unregistered or stopped.
    void SetUp() override
    {
        framework.Start();
        context = framework.GetBundleContext();
        registration = context.RegisterService<Foo>(std::make_shared<FooImpl>());
        validRef = registration.GetReference();
        auto gone = context.RegisterService<Foo>(std::make_shared<FooImpl>());
        // Copied out before Unregister, leaving a reference that was once valid and no longer is.
        unregisteredRef = gone.GetReference();
        gone.Unregister();

        // A context that was valid once: the test bundle's, after the bundle stopped.
        bundle = context.InstallBundles(bundlePath).at(0);
        bundle.Start();
        // Fetched while the bundle is active. Stopping the bundle then invalidates this handle,
        // which a default constructed context could not stand in for: GetServiceObjects treats the
        // two differently.
        stoppedContext = bundle.GetBundleContext();
        bundle.Stop();
    }
    void TearDown() override
    {
        framework.Stop();
        framework.WaitForStop(std::chrono::seconds(10));
    }

    // Declared first and therefore destroyed last, after the handles obtained from it.
    Framework framework = FrameworkFactory().NewFramework();
    BundleContext context;
    ServiceRegistration<Foo> registration;
    ServiceReference<Foo> validRef;
    ServiceReference<Foo> unregisteredRef;
    Bundle bundle;
    BundleContext stoppedContext;
};

TEST_F(ErrorTest, GetServiceChecksTheReferenceFirstThenTheContext)
{
    // The same message covers a reference whose service was unregistered, although its wording
    // speaks only of default constructed ones.
    std::string const badRef =
        "Default constructed ServiceReference is not a valid input to GetService()";
    std::string const badContext = "The bundle context is no longer valid";
    // If this context were still valid, the rows for the stopped bundle would not test an expired
    // one.
    ASSERT_FALSE(stoppedContext);
    // Rows with two faults show which check comes first. GetService with a bad reference on a bad
    // context gives std::invalid_argument, so the reference is checked first. GetServiceObjects
    // does the opposite for a default context and reports IllegalStateException. It also accepts
    // the stopped bundle's context with a valid reference, so the last row throws nothing.
    ExpectEach({
        {"GetService(default reference)",
         [&] { context.GetService(ServiceReference<Foo>()); },
         {"std::invalid_argument", badRef}},
        {"GetService(unregistered reference)",
         [&] { context.GetService(unregisteredRef); },
         {"std::invalid_argument", badRef}},
        {"GetService(untyped unregistered reference)",
         [&] { context.GetService(ServiceReferenceU(unregisteredRef)); },
         {"std::invalid_argument", badRef}},
        {"default context, GetService(default reference)",
         [&] { BundleContext().GetService(ServiceReferenceU()); },
         {"std::invalid_argument", badRef}},
        {"stopped bundle's context, GetService(unregistered reference)",
         [&] { stoppedContext.GetService(unregisteredRef); },
         {"std::invalid_argument", badRef}},
        {"default context, GetService(valid reference)",
         [&] { BundleContext().GetService(validRef); },
         {"IllegalStateException", badContext}},
        {"stopped bundle's context, GetService(valid reference)",
         [&] { stoppedContext.GetService(validRef); },
         {"IllegalStateException", badContext}},
        {"stopped bundle's context, GetService(untyped valid reference)",
         [&] { stoppedContext.GetService(ServiceReferenceU(validRef)); },
         {"IllegalStateException", badContext}},
        {"default context, GetServiceObjects(invalid reference)",
         [&] { BundleContext().GetServiceObjects(unregisteredRef); },
         {"IllegalStateException", badContext}},
        {"GetServiceObjects(unregistered reference)",
         [&] { context.GetServiceObjects(unregisteredRef); },
         {"std::invalid_argument", "The service reference is invalid"}},
        {"GetServiceObjects(default reference)",
         [&] { context.GetServiceObjects(ServiceReferenceU()); },
         {"std::invalid_argument", "The service reference is invalid"}},
        {"stopped bundle's context, GetServiceObjects(valid reference)",
         [&] { stoppedContext.GetServiceObjects(validRef); },
         {"nothing", ""}},
    });
}

TEST_F(ErrorTest, AnUninstalledBundleRefusesRegistryQueriesAndStart)
{
    bundle.Uninstall();
    // This text has no space after "location=", unlike the "start failed" messages, which do. The
    // comparison is exact, so the two forms cannot share a prefix.
    std::string const name = "Bundle fwtest_bundle (location=" + bundlePath + ")";
    // Queries about services and Start are refused, while name, headers and context can still be
    // asked for after the uninstall.
    ExpectEach({
        {"GetRegisteredServices()",
         [&] { bundle.GetRegisteredServices(); },
         {"std::logic_error", name + " is in UNINSTALLED state"}},
        {"GetServicesInUse()",
         [&] { bundle.GetServicesInUse(); },
         {"std::logic_error", name + " is in UNINSTALLED state"}},
        {"Start()", [&] { bundle.Start(); }, {"std::logic_error", name + " is uninstalled"}},
        {"GetSymbolicName()", [&] { bundle.GetSymbolicName(); }, {"nothing", ""}},
        {"GetHeaders()", [&] { bundle.GetHeaders(); }, {"nothing", ""}},
        {"GetBundleContext()", [&] { bundle.GetBundleContext(); }, {"nothing", ""}},
    });
    // The table shows only that the call does not throw; the context it returns is invalid.
    EXPECT_FALSE(bundle.GetBundleContext());
}

TEST_F(ErrorTest, ServiceReferenceFromServiceKnowsOnlyPointersTheFrameworkHandedOut)
{
    std::string const notManaged = "The input is not a CppMicroServices managed ServiceObject";
    std::shared_ptr<Foo> const fromGetService = context.GetService(validRef);
    std::shared_ptr<void> const fromObjects = context.GetServiceObjects(validRef).GetService();
    struct Case
    {
        std::string input;
        // Holding each pointer as void drops its static type but keeps the shared ownership. The
        // casts in the fourth row do the same, so recognition cannot depend on the pointer's
        // declared type.
        std::shared_ptr<void> pointer;
        Outcome expected;
    } const cases[] = {
        {"an object made by the caller",
         std::make_shared<FooImpl>(),
         {"std::runtime_error", notManaged}},
        {"nullptr", nullptr, {"std::runtime_error", notManaged}},
        {"a GetService result", fromGetService, {"nothing", ""}},
        {"a copy cast to another type",
         std::static_pointer_cast<void>(std::static_pointer_cast<FooImpl>(fromGetService)),
         {"nothing", ""}},
        {"a ServiceObjects result", fromObjects, {"nothing", ""}},
    };
    for (auto const& c : cases)
    {
        // New for each row, so a reference found earlier cannot make a later row pass.
        ServiceReferenceU found;
        EXPECT_EQ(Attempt([&] { found = ServiceReferenceFromService(c.pointer); }), c.expected)
            << c.input;
        // Rows that throw never assign the reference, so there is nothing to compare.
        if (c.expected.type == "nothing")
        {
            EXPECT_EQ(found, validRef) << c.input;
        }
    }
    // The lookup recovers the interface too, and not merely the registration.
    EXPECT_EQ(ServiceReferenceFromService(fromGetService).GetInterfaceId(),
              us_service_interface_iid<Foo>());
}

TEST_F(ErrorTest, ABundleEventNeedsAValidBundleAndOrigin)
{
    // With both arguments invalid the message names the bundle, which shows that it is checked
    // before the origin. The framework passes as an origin because a Framework is itself a Bundle.
    ExpectEach({
        {"BundleEvent(type, invalid bundle)",
         [] { static_cast<void>(BundleEvent(BundleEvent::BUNDLE_STARTED, Bundle())); },
         {"std::invalid_argument", "invalid bundle"}},
        {"BundleEvent(type, bundle, invalid origin)",
         [&] { static_cast<void>(BundleEvent(BundleEvent::BUNDLE_STARTED, bundle, Bundle())); },
         {"std::invalid_argument", "invalid origin"}},
        {"BundleEvent(type, invalid bundle, invalid origin)",
         [] { static_cast<void>(BundleEvent(BundleEvent::BUNDLE_STARTED, Bundle(), Bundle())); },
         {"std::invalid_argument", "invalid bundle"}},
        {"BundleEvent(type, bundle, origin)",
         [&] { static_cast<void>(BundleEvent(BundleEvent::BUNDLE_STARTED, bundle, framework)); },
         {"nothing", ""}},
    });
}

TEST_F(ErrorTest, AFailedLibraryLoadIsASharedLibraryExceptionCarryingTheBundle)
{
    // A file that is an archive but no library, installed with a manifest that asks for an
    // activator.
    std::string const location = std::string(FWTEST_VARIANTS_DIR) + "/not_elf.so";
    // Keys in both maps match without regard to case. The inner map is the manifest, and the outer
    // one files it under the bundle's name.
    AnyMap manifest(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    manifest[Constants::BUNDLE_SYMBOLICNAME] = std::string("sle");
    manifest[Constants::BUNDLE_ACTIVATOR] = true;
    AnyMap manifests(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    manifests["sle"] = manifest;
    // Installing succeeds, as the file is opened as a library only on Start. Using at(0) makes an
    // empty result throw instead of reading past the end.
    Bundle sle = context.InstallBundles(location, manifests).at(0);
    try
    {
        sle.Start();
        FAIL() << "a file that is no library was loaded";
    }
    catch (SharedLibraryException const& e)
    {
        std::string const prefix = "Error loading " + location + ". ";
        // Only the start of the message is fixed; the rest comes from the system's loader and
        // varies, so the next check asks just that it is not empty.
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_GT(std::string(e.what()).size(), prefix.size()) << "the loader's reason is kept";
        EXPECT_EQ(e.GetBundle(), sle);
    }
    // The failed load leaves the bundle resolved and without a context.
    EXPECT_EQ(sle.GetState(), Bundle::STATE_RESOLVED);
    EXPECT_FALSE(sle.GetBundleContext());
}

TEST_F(ErrorTest, ALibraryWithoutActivatorFailsToStartAnActivatorBundle)
{
    // The test bundle's library exports no activator; this manifest asks for one.
    AnyMap manifest(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    manifest[Constants::BUNDLE_SYMBOLICNAME] = std::string("fwtest_bundle");
    // The fixture has already installed a bundle of this name, so a different version is needed to
    // pass the check for duplicates. The copied file serves the same end, giving a location that
    // is not yet in use.
    manifest[Constants::BUNDLE_VERSION] = std::string("9.0.0");
    manifest[Constants::BUNDLE_ACTIVATOR] = true;
    AnyMap manifests(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    manifests["fwtest_bundle"] = manifest;
    std::string const location = std::string(FWTEST_VARIANTS_DIR) + "/copy_of_bundle.so";
    Bundle b = context.InstallBundles(location, manifests).at(0);
    auto outcome = Attempt([&] { b.Start(); });
    EXPECT_EQ(outcome.type, "std::runtime_error");
    std::string const prefix = "Bundle fwtest_bundle (location= " + location + ") start failed: ";
    EXPECT_EQ(outcome.message.substr(0, prefix.size()), prefix) << outcome.message;
    // The reason is searched for within the message, since its surrounding text is not fixed here.
    EXPECT_NE(outcome.message.find("activator constructor not found"), std::string::npos)
        << outcome.message;
    EXPECT_EQ(b.GetState(), Bundle::STATE_RESOLVED);
}

TEST(FrameworkStopError, AReferenceOfTheSystemBundleStaysValidWhileItsRegistrationIsHeld)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto ctx = framework.GetBundleContext();
    auto held = ctx.RegisterService<Foo>(std::make_shared<FooImpl>());
    ServiceReference<Foo> const heldRef = held.GetReference();
    // The registration handle is a temporary that dies at the end of this statement, so only the
    // reference remains. This is the counterpart to held.
    ServiceReference<Foo> const droppedRef =
        ctx.RegisterService<Foo>(std::make_shared<FooImpl>()).GetReference();
    framework.Stop();
    // Anything but FRAMEWORK_STOPPED, such as a timeout after ten seconds, ends the test, because
    // the checks below describe a framework that has fully stopped.
    ASSERT_EQ(framework.WaitForStop(std::chrono::seconds(10)).GetType(),
              FrameworkEvent::FRAMEWORK_STOPPED);
    EXPECT_FALSE(framework.GetBundleContext());

    EXPECT_FALSE(droppedRef);
    // Both the reference and the context are invalid by now, and the reference is again the one
    // reported.
    EXPECT_EQ(Attempt([&] { ctx.GetService(droppedRef); }).type, "std::invalid_argument");
    EXPECT_TRUE(heldRef);
    // This reference is still valid, so the call gets past that check and fails on the context.
    EXPECT_EQ(Attempt([&] { ctx.GetService(heldRef); }),
              (Outcome{"IllegalStateException", "The bundle context is no longer valid"}));
    EXPECT_EQ(Attempt([&] { framework.GetBundleContext().GetService(heldRef); }).type,
              "IllegalStateException");
    auto& same = held;
    // An assignment that let go of the old value before taking the new one would drop the only
    // hold on the registration here and invalidate heldRef.
    held = same;
    EXPECT_TRUE(heldRef) << "assigning a handle to itself keeps it";
    auto copy = held;
    // Clears one of two holders; the reference turns invalid only when copy, the last one, is
    // replaced below.
    held = nullptr;
    EXPECT_TRUE(heldRef) << "a copy of the handle holds it";
    copy = ServiceRegistration<Foo>();
    EXPECT_FALSE(heldRef) << "nothing holds the registration any more";
}

} // namespace
