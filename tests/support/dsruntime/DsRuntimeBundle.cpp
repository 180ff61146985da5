// The runtime test bundle: components of a few kinds, whose manifest each test gives when it
// installs the bundle. Each journals, under its component.name, one word per call: ctor (with
// what was injected), Bind/Unbind, Activate, Modified (with its properties), Deactivate, dtor.
// Its entry points are those of the component names the tests use: plain, plain2, plain3,
// nomodified, static, statics, dynamic, dynamics and updater.
#include "DsRefsJournal.h"
#include "DsRuntime.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"
#include "cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace dsruntime
{
using cppmicroservices::any_cast;
using ComponentContextPtr = std::shared_ptr<cppmicroservices::service::component::ComponentContext>;
using PropertiesPtr = std::shared_ptr<cppmicroservices::AnyMap>;

/// The properties but component.name and component.id, in key order: "k=v,k2=v2".
std::string Describe(PropertiesPtr const& props)
{
    std::map<std::string, std::string> sorted;
    for (auto const& kv : *props)
    {
        if (kv.first != "component.name" && kv.first != "component.id")
        {
            sorted[kv.first] = kv.second.ToStringNoExcept();
        }
    }
    std::string text;
    for (auto const& kv : sorted)
    {
        text += (text.empty() ? "" : ",") + kv.first + "=" + kv.second;
    }
    return text;
}

template <class R>
std::string NameOf(std::shared_ptr<R> const& service)
{
    return service ? service->Name() : "null";
}

class Component : public Service
{
public:
    explicit Component(PropertiesPtr const& props)
        : name(any_cast<std::string>(props->at("component.name")))
    {
    }
    ~Component() override { dsrefs::Record(name, "dtor"); }
    std::string Name() const override { return name; }
    void Activate(ComponentContextPtr const&) { dsrefs::Record(name, "Activate"); }
    void Deactivate(ComponentContextPtr const&) { dsrefs::Record(name, "Deactivate"); }

protected:
    std::string const name;
};

/// Takes new properties through Modified.
class Plain final : public Component
{
public:
    explicit Plain(PropertiesPtr const& props) : Component(props)
    {
        dsrefs::Record(name, "ctor(" + Describe(props) + ")");
    }
    void Modified(ComponentContextPtr const&, PropertiesPtr const& props)
    {
        dsrefs::Record(name, "Modified(" + Describe(props) + ")");
    }
};

/// Is made anew for new properties.
class NoModified final : public Component
{
public:
    explicit NoModified(PropertiesPtr const& props) : Component(props)
    {
        dsrefs::Record(name, "ctor(" + Describe(props) + ")");
    }
};

/// A static unary reference "Dep", injected.
class Static final : public Component
{
public:
    Static(PropertiesPtr const& props, std::shared_ptr<Dep> const& dep) : Component(props)
    {
        dsrefs::Record(name, "ctor(" + NameOf(dep) + ")");
    }
};

/// A static multiple reference "Dep", injected best first.
class Statics final : public Component
{
public:
    Statics(PropertiesPtr const& props, std::vector<std::shared_ptr<Dep>> const& deps)
        : Component(props)
    {
        std::string list;
        for (auto const& d : deps)
        {
            list += (list.empty() ? "" : ",") + NameOf(d);
        }
        dsrefs::Record(name, "ctor([" + list + "])");
    }
};

/// A dynamic reference "Dep", bound through BindDep and UnbindDep.
class Dynamic final : public Component
{
public:
    explicit Dynamic(PropertiesPtr const& props) : Component(props)
    {
        dsrefs::Record(name, "ctor");
    }
    void BindDep(std::shared_ptr<Dep> const& dep)
    {
        dsrefs::Record(name, "Bind(" + NameOf(dep) + ")");
    }
    void UnbindDep(std::shared_ptr<Dep> const& dep)
    {
        dsrefs::Record(name, "Unbind(" + NameOf(dep) + ")");
    }
};

/// Updates its own configuration (pid = its name) from Modified while the property "count" is
/// below "limit", through Update or SafeUpdate as the property "how" says ("update": without
/// waiting, "safe": waiting on SafeUpdate's). Journals
/// Modified(<count>)@<thread> and then Updated(<count + 1>), where <thread> numbers the threads
/// it was called on in order, its constructor's being 1.
class Updater final : public Component
{
public:
    explicit Updater(PropertiesPtr const& props)
        : Component(props), threads{std::this_thread::get_id()}
    {
        dsrefs::Record(name, "ctor");
    }
    void Modified(ComponentContextPtr const& context, PropertiesPtr const& props)
    {
        int const count = any_cast<int>(props->at("count"));
        dsrefs::Record(name, "Modified(" + std::to_string(count) + ")@" + ThreadNumber());
        if (count >= any_cast<int>(props->at("limit")))
        {
            return;
        }
        auto bundleContext = context->GetBundleContext();
        auto admin = bundleContext.GetService(
            bundleContext.GetServiceReference<cppmicroservices::service::cm::ConfigurationAdmin>());
        auto config = admin->GetConfiguration(name);
        auto next = config->GetProperties();
        next["count"] = count + 1;
        std::string const how = any_cast<std::string>(props->at("how"));
        if (how == "safe")
        {
            config->SafeUpdate(next).get();
        }
        else
        {
            config->Update(next);
        }
        dsrefs::Record(name, "Updated(" + std::to_string(count + 1) + ")");
    }

private:
    std::string ThreadNumber()
    {
        auto const id = std::this_thread::get_id();
        for (std::size_t i = 0; i < threads.size(); ++i)
        {
            if (threads[i] == id)
            {
                return std::to_string(i + 1);
            }
        }
        threads.push_back(id);
        return std::to_string(threads.size());
    }

    std::vector<std::thread::id> threads;
};

namespace scd = cppmicroservices::service::component::detail;
using Interfaces = std::tuple<Service>;

template <class T>
scd::ComponentInstance* NewPlain()
{
    return new (std::nothrow) scd::ComponentInstanceImpl<T, Interfaces>();
}

template <class T, class Injected>
scd::ComponentInstance* NewInjected()
{
    std::vector<std::shared_ptr<scd::Binder<T>>> binders;
    return new (std::nothrow)
        scd::ComponentInstanceImpl<T, Interfaces, Injected>({{"Dep"}}, binders);
}

scd::ComponentInstance* NewDynamic()
{
    std::vector<std::shared_ptr<scd::Binder<Dynamic>>> binders;
    binders.push_back(std::make_shared<scd::DynamicBinder<Dynamic, Dep>>("Dep", &Dynamic::BindDep,
                                                                         &Dynamic::UnbindDep));
    return new (std::nothrow) scd::ComponentInstanceImpl<Dynamic, Interfaces>({}, binders);
}
} // namespace dsruntime

#define DSRUNTIME_ENTRY_POINTS(name, make)                                                         \
    extern "C" US_ABI_EXPORT dsruntime::scd::ComponentInstance* NewInstance_##name()               \
    {                                                                                              \
        return make;                                                                               \
    }                                                                                              \
    extern "C" US_ABI_EXPORT void DeleteInstance_##name(dsruntime::scd::ComponentInstance* i)      \
    {                                                                                              \
        delete i;                                                                                  \
    }

DSRUNTIME_ENTRY_POINTS(plain, dsruntime::NewPlain<dsruntime::Plain>())
DSRUNTIME_ENTRY_POINTS(plain2, dsruntime::NewPlain<dsruntime::Plain>())
DSRUNTIME_ENTRY_POINTS(plain3, dsruntime::NewPlain<dsruntime::Plain>())
DSRUNTIME_ENTRY_POINTS(nomodified, dsruntime::NewPlain<dsruntime::NoModified>())
DSRUNTIME_ENTRY_POINTS(updater, dsruntime::NewPlain<dsruntime::Updater>())
DSRUNTIME_ENTRY_POINTS(
    static, (dsruntime::NewInjected<dsruntime::Static, std::shared_ptr<dsruntime::Dep>>()))
DSRUNTIME_ENTRY_POINTS(
    statics,
    (dsruntime::NewInjected<dsruntime::Statics, std::vector<std::shared_ptr<dsruntime::Dep>>>()))
DSRUNTIME_ENTRY_POINTS(dynamic, dsruntime::NewDynamic())
DSRUNTIME_ENTRY_POINTS(dynamics, dsruntime::NewDynamic())
