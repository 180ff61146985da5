// Test bundle for the framework runtime: components written like generated ones, plus a journal
// of every lifecycle call that the tests read through an extra exported C function.
#include "TestGreeter.h"

#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/GetBundleContext.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp"

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Gives this library its own bundle context, which the GetBundleContext call in
// ModifiedComponent's constructor reads.
CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace
{
// Guards both the entries and the joined text below.
std::mutex journalMutex;
std::vector<std::string> journal;
// Owns the characters that fwtest_journal returns a pointer to, so it has to outlive that call.
std::string journalText;

void Record(std::string entry)
{
    std::lock_guard<std::mutex> lock(journalMutex);
    journal.push_back(std::move(entry));
}

// Sums up a property map in one line; props must not be null. An empty unordered map gives
// "props=0 type=unordered mode=none atModeThrows=1".
std::string Describe(std::shared_ptr<cppmicroservices::AnyMap> const& props)
{
    std::string type =
        props->GetType() == cppmicroservices::AnyMap::UNORDERED_MAP ? "unordered" : "other";
    std::string mode = "none";
    auto it = props->find("mode");
    if (it != props->end())
    {
        mode = it->second.ToStringNoExcept();
    }
    bool upperThrows = false;
    try
    {
        // Probes whether keys are case sensitive: a map that ignores case finds "mode" under this
        // spelling and reports 0. The result is also 1 when there is no such key at all, so read
        // it together with the mode field.
        props->at("Mode");
    }
    catch (std::out_of_range const&)
    {
        upperThrows = true;
    }
    return "props=" + std::to_string(props->size()) + " type=" + type + " mode=" + mode +
           " atModeThrows=" + (upperThrows ? "1" : "0");
}
} // namespace

namespace fwtest
{
using ComponentContextPtr = std::shared_ptr<cppmicroservices::service::component::ComponentContext>;
using ConfigAdminPtr = std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>;

// Unlike the other two components it has a Modified method, so new properties handed to the living
// object show as a "Modified:Modified" entry with no dtor and ctor between.
class ModifiedComponent : public Greeter
{
public:
    ModifiedComponent(std::shared_ptr<cppmicroservices::AnyMap> const& props,
                      ConfigAdminPtr const& cm)
    {
        // The flags tell whether the admin was injected and whether the bundle context was already
        // valid during construction.
        Record("Modified:ctor " + Describe(props) + " cm=" + (cm ? "1" : "0") +
               " bundleContext=" + (cppmicroservices::GetBundleContext() ? "1" : "0"));
    }
    ~ModifiedComponent() override { Record("Modified:dtor"); }
    std::string Greet() override { return "modified"; }
    void Activate(ComponentContextPtr const& ctx)
    {
        // ctx is dereferenced unchecked, so it must not be null; the flag reports only whether its
        // bundle context is valid.
        Record(std::string("Modified:Activate ctx=") + (ctx->GetBundleContext() ? "1" : "0"));
    }
    void Modified(ComponentContextPtr const&,
                  std::shared_ptr<cppmicroservices::AnyMap> const& props)
    {
        Record("Modified:Modified " + Describe(props));
    }
    void Deactivate(ComponentContextPtr const& ctx)
    {
        Record(std::string("Modified:Deactivate ctx=") + (ctx->GetBundleContext() ? "1" : "0"));
    }
};

// Takes the admin to match its injected reference but ignores it, and has no Modified method.
class PlainComponent : public Greeter
{
public:
    PlainComponent(std::shared_ptr<cppmicroservices::AnyMap> const& props, ConfigAdminPtr const&)
    {
        Record("Plain:ctor " + Describe(props));
    }
    ~PlainComponent() override { Record("Plain:dtor"); }
    std::string Greet() override { return "plain"; }
    void Activate(ComponentContextPtr const&) { Record("Plain:Activate"); }
    void Deactivate(ComponentContextPtr const&) { Record("Plain:Deactivate"); }
};

// Fails on demand in its constructor or in Activate, chosen by the properties it is given.
class ThrowingComponent : public Greeter
{
public:
    explicit ThrowingComponent(std::shared_ptr<cppmicroservices::AnyMap> const& props)
        : props(props)
    {
        Record("Throwing:ctor");
        // Only the presence of the key counts, not its value. A throw here leaves "Throwing:ctor"
        // without a "Throwing:dtor", because the destructor of an object that was never completed
        // does not run.
        if (props->count("failConstruct") != 0)
        {
            throw std::runtime_error("constructor refuses");
        }
    }
    ~ThrowingComponent() override { Record("Throwing:dtor"); }
    std::string Greet() override { return "throwing"; }
    void Activate(ComponentContextPtr const&)
    {
        Record("Throwing:Activate");
        // By now the object is complete, so destroying it after this failure still journals
        // "Throwing:dtor".
        if (props->count("failActivate") != 0)
        {
            throw std::runtime_error("Activate refuses");
        }
    }
    void Deactivate(ComponentContextPtr const&) { Record("Throwing:Deactivate"); }

private:
    // Kept from the constructor because Activate receives only the context.
    std::shared_ptr<cppmicroservices::AnyMap> props;
};
} // namespace fwtest

namespace scd = cppmicroservices::service::component::detail;

// The injected type must match the constructor's second parameter, and "ConfigurationAdmin" is the
// name of the reference that fills it.
extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_fwtest_ModifiedComponent()
{
    Record("Modified:NewInstance");
    std::vector<std::shared_ptr<scd::Binder<fwtest::ModifiedComponent>>> binders;
    return new (std::nothrow) scd::ComponentInstanceImpl<
        fwtest::ModifiedComponent, std::tuple<fwtest::Greeter>,
        std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>>(
        {{"ConfigurationAdmin"}}, binders);
}

extern "C" US_ABI_EXPORT void
DeleteInstance_fwtest_ModifiedComponent(scd::ComponentInstance* instance)
{
    // Recorded before the delete, so anything the destruction journals comes after this entry.
    Record("Modified:DeleteInstance");
    delete instance;
}

extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_fwtest_PlainComponent()
{
    Record("Plain:NewInstance");
    std::vector<std::shared_ptr<scd::Binder<fwtest::PlainComponent>>> binders;
    return new (std::nothrow) scd::ComponentInstanceImpl<
        fwtest::PlainComponent, std::tuple<fwtest::Greeter>,
        std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>>(
        {{"ConfigurationAdmin"}}, binders);
}

extern "C" US_ABI_EXPORT void DeleteInstance_fwtest_PlainComponent(scd::ComponentInstance* instance)
{
    Record("Plain:DeleteInstance");
    delete instance;
}

extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_fwtest_ThrowingComponent()
{
    Record("Throwing:NewInstance");
    // No injected type and no reference name, as this constructor takes the properties alone.
    return new (std::nothrow)
        scd::ComponentInstanceImpl<fwtest::ThrowingComponent, std::tuple<fwtest::Greeter>>();
}

extern "C" US_ABI_EXPORT void
DeleteInstance_fwtest_ThrowingComponent(scd::ComponentInstance* instance)
{
    Record("Throwing:DeleteInstance");
    delete instance;
}

// fwtest::MissingComponent deliberately has no entry points.

/// The journal, entries joined by '|'. Valid until the next call.
extern "C" US_ABI_EXPORT char const* fwtest_journal()
{
    // Every entry is followed by the separator, the last one too: entries A and B give "A|B|", and
    // an empty journal gives an empty string.
    std::lock_guard<std::mutex> lock(journalMutex);
    journalText.clear();
    for (auto const& e : journal)
    {
        journalText += e;
        journalText += '|';
    }
    return journalText.c_str();
}

// Leaves journalText alone, so a pointer obtained earlier from fwtest_journal stays readable after
// a clear.
extern "C" US_ABI_EXPORT void fwtest_clear_journal()
{
    std::lock_guard<std::mutex> lock(journalMutex);
    journal.clear();
}
