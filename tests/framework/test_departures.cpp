// Where the library has an obvious fault that our framework mends (docs/departures.md): these
// pass on ours only, and carry the label `departure`.
#include "cppmicroservices/Any.h"
#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleResource.h"
#include "cppmicroservices/BundleResourceStream.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceEventListenerHook.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::AnyMap;

namespace
{

// The library's moved-from AnyMap crashes on any use but destruction, GetType and assignment;
// ours is an empty map of its kind.
TEST(DepartureTest, MovedFromAnyMapStaysUsable)
{
    for (auto type :
         {AnyMap::ORDERED_MAP, AnyMap::UNORDERED_MAP, AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS})
    {
        AnyMap source(type, {{"k", 1}});
        AnyMap target(std::move(source));
        EXPECT_EQ(target.size(), 1u);
        // NOLINTBEGIN(bugprone-use-after-move): the state after a move is what is tested
        EXPECT_EQ(source.GetType(), type);
        EXPECT_EQ(source.size(), 0u);
        EXPECT_EQ(source.count("k"), 0u);
        EXPECT_EQ(source.begin(), source.end());
        source["n"] = 2;
        EXPECT_EQ(any_cast<int>(source.at("n")), 2);
        source = AnyMap(type, {{"m", 3}});
        // NOLINTEND(bugprone-use-after-move)
        EXPECT_EQ(any_cast<int>(source.at("m")), 3);
    }
}

// The library's ToStringNoExcept throws std::logic_error for a value that holds an empty Any;
// ours keeps its word and gives "".
TEST(DepartureTest, ToStringNoExceptDoesNotThrowForANestedEmptyAny)
{
    Any const values[] = {
        Any(std::vector<Any>{Any(), Any(1)}),
        Any(AnyMap(AnyMap::ORDERED_MAP, {{"k", Any()}})),
        Any(std::map<std::string, Any>{{"k", Any()}}),
    };
    for (auto const& value : values)
    {
        EXPECT_THROW(value.ToString(), std::logic_error);
        EXPECT_EQ(value.ToStringNoExcept(), "");
    }
}

// The library dereferences the right-hand side's empty content and crashes; ours compares.
TEST(DepartureTest, ComparingWithAnEmptyAnyDoesNotCrash)
{
    EXPECT_TRUE(Any() == Any());
    EXPECT_FALSE(Any(1) == Any());
}

// The library dereferences a null Bundle pointer it is asked to stream; ours writes "null".
TEST(DepartureTest, StreamingANullBundlePointer)
{
    std::ostringstream o;
    o << static_cast<cppmicroservices::Bundle const*>(nullptr);
    EXPECT_EQ(o.str(), "null");
}

// The library parses nested filters by recursion without a limit and overflows the stack on a
// deep one; ours refuses it.
TEST(DepartureTest, DeepNestingOfAFilterIsRejectedNotOverflowed)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
    {
        deep += "(!";
    }
    EXPECT_THROW(cppmicroservices::LDAPFilter{deep}, std::invalid_argument);

    std::string ok = "(a=b)";
    for (int i = 0; i < 100; ++i)
    {
        ok = "(!" + ok + ")";
    }
    EXPECT_TRUE(cppmicroservices::LDAPFilter(ok).Match(AnyMap{{"a", std::string("b")}}));
}

// The library takes a service.ranking of any type and crashes when it next orders services of
// the interface; ours ranks a ranking that is no int as 0.
TEST(DepartureTest, ARankingOfAnotherTypeRanksAsZero)
{
    struct Marker
    {
        virtual ~Marker() = default;
    };
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    using cppmicroservices::Constants::SERVICE_RANKING;
    auto odd = context.RegisterService<Marker>(std::make_shared<Marker>(), {{SERVICE_RANKING, 5L}});
    auto low = context.RegisterService<Marker>(std::make_shared<Marker>(), {{SERVICE_RANKING, -1}});
    auto high = context.RegisterService<Marker>(std::make_shared<Marker>(), {{SERVICE_RANKING, 1}});
    auto refs = context.GetServiceReferences<Marker>();
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0], high.GetReference());
    EXPECT_EQ(refs[1], odd.GetReference());
    EXPECT_EQ(refs[2], low.GetReference());
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

// After a restart the library no longer lists the bundles installed before, and no longer stops
// them when the framework stops; ours keeps them.
TEST(DepartureTest, ARestartedFrameworkKeepsAndStopsItsBundles)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto bundle = framework.GetBundleContext().InstallBundles(FWTEST_BUNDLE_PATH)[0];
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
    framework.Start();
    EXPECT_EQ(framework.GetBundleContext().GetBundles().size(), 2u);
    EXPECT_EQ(framework.GetBundleContext().GetBundles(FWTEST_BUNDLE_PATH).size(), 1u);
    bundle.Start();
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
    EXPECT_EQ(bundle.GetState(), cppmicroservices::Bundle::STATE_INSTALLED);
}

struct Alpha
{
    virtual ~Alpha() = default;
};
struct Beta
{
    virtual ~Beta() = default;
};
struct AlphaAndBeta : Alpha, Beta
{
};

// A service listener of either of two classes: the library files it under one of the two and
// never shows it the events of services of the other; ours delivers both.
TEST(DepartureTest, AListenerOfEitherOfTwoClassesGetsTheEventsOfEach)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    int alphas = 0;
    int betas = 0;
    auto token = context.AddServiceListener(
        [&](cppmicroservices::ServiceEvent const& event)
        {
            auto const ref = event.GetServiceReference();
            ++(ref.IsConvertibleTo(us_service_interface_iid<Alpha>()) ? alphas : betas);
        },
        "(|(objectclass=" + us_service_interface_iid<Alpha>() +
            ")(objectclass=" + us_service_interface_iid<Beta>() + "))");
    context.RegisterService<Alpha>(std::make_shared<AlphaAndBeta>()).Unregister();
    context.RegisterService<Beta>(std::make_shared<AlphaAndBeta>()).Unregister();
    context.RemoveListener(std::move(token));
    EXPECT_EQ(alphas, 2);
    EXPECT_EQ(betas, 2);
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

// A resource read in text mode (the stream's default) whose last byte is a newline: the library
// drops that byte, ours reads every byte, as in binary mode.
TEST(DepartureTest, TextModeReadsTheLastNewlineOfAResource)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto bundle = framework.GetBundleContext()
                      .InstallBundles(std::string(FWTEST_VARIANTS_DIR) + "/resources.so")
                      .at(0);
    cppmicroservices::BundleResource const resource = bundle.GetResource("data/text.txt");
    cppmicroservices::BundleResourceStream stream(resource);
    std::string const content(std::istreambuf_iterator<char>(stream), {});
    EXPECT_EQ(content.size(), 240u);
    EXPECT_EQ(content.back(), '\n');
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

// A service event listener hook that takes a bundle's context out of the map it is given: the
// library still delivers the event to that bundle's listeners (only infos taken out of a list
// count); ours keeps the event from them, as the hook's interface says.
TEST(DepartureTest, AServiceEventHookThatTakesOutAContextKeepsTheEventFromItsListeners)
{
    struct HideSystemBundle : cppmicroservices::ServiceEventListenerHook
    {
        void Event(cppmicroservices::ServiceEvent const&, ShrinkableMapType& listeners) override
        {
            for (auto it = listeners.begin(); it != listeners.end();)
            {
                if (it->first.GetBundle().GetBundleId() == 0)
                {
                    listeners.erase(it++);
                }
                else
                {
                    ++it;
                }
            }
        }
    };
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    int events = 0;
    context.AddServiceListener([&](cppmicroservices::ServiceEvent const&) { ++events; });
    context.RegisterService<cppmicroservices::ServiceEventListenerHook>(
        std::make_shared<HideSystemBundle>());
    EXPECT_EQ(events, 0);
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

#ifdef FWTEST_LINKED_VARIANTS_DIR
// A .us_resources section whose header points past the end of the file: the library maps the
// range and dies of SIGBUS reading it; ours takes the file as having no section, so it installs
// the appended archive or fails as a file without one.
TEST(DepartureTest, ASectionOutsideTheFileIsTakenAsNone)
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    std::string const folder = FWTEST_LINKED_VARIANTS_DIR;
    for (char const* file : {"section_past_the_end.so", "section_too_long.so"})
    {
        std::string const path = folder + "/" + file;
        try
        {
            context.InstallBundles(path);
            ADD_FAILURE() << file << " installed";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_NE(
                std::string(e.what()).find("Could not init zip archive for bundle at " + path),
                std::string::npos)
                << e.what();
        }
    }
    auto const bundles = context.InstallBundles(folder + "/section_too_long_appended.so");
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].GetSymbolicName(), "fwtest_appended");
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

#endif

} // namespace
