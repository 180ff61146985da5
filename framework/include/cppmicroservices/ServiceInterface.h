#ifndef CPPMICROSERVICES_SERVICEINTERFACE_H
#define CPPMICROSERVICES_SERVICEINTERFACE_H

#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/ServiceException.h"

#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace cppmicroservices::detail
{
// Human-readable name of a type, e.g. "rcf::ApplicationService".
US_Framework_EXPORT std::string GetDemangledName(std::type_info const& typeInfo);
} // namespace cppmicroservices::detail

// The id under which services of type T are registered and looked up: the demangled type name
// unless CPPMICROSERVICES_DECLARE_SERVICE_INTERFACE gave another one.
template <class T>
std::string const& us_service_interface_iid()
{
    static std::string const name = cppmicroservices::detail::GetDemangledName(typeid(T));
    return name;
}

template <>
inline std::string const& us_service_interface_iid<void>()
{
    static std::string const name;
    return name;
}

// Use at global namespace scope, before the first use of the interface id.
#define CPPMICROSERVICES_DECLARE_SERVICE_INTERFACE(_service_interface_type, _service_interface_id) \
    template <>                                                                                    \
    inline std::string const& us_service_interface_iid<_service_interface_type>()                  \
    {                                                                                              \
        static std::string const name(_service_interface_id);                                      \
        return name;                                                                               \
    }

namespace cppmicroservices
{

class ServiceFactory;

// Interface id -> object providing that interface.
using InterfaceMap = std::unordered_map<std::string, std::shared_ptr<void>>;
using InterfaceMapPtr = std::shared_ptr<InterfaceMap>;
using InterfaceMapConstPtr = std::shared_ptr<InterfaceMap const>;

namespace detail
{
// Key marking the value as a ServiceFactory rather than a service object.
inline std::string const& ServiceFactoryKey()
{
    static std::string const key("org.cppmicroservices.factory");
    return key;
}
} // namespace detail

// Builds an InterfaceMap for an implementation object (or a service factory) providing the
// listed interfaces: `InterfaceMapPtr m = MakeInterfaceMap<I1, I2>(impl);`
template <class... Interfaces>
class MakeInterfaceMap
{
public:
    template <class Impl>
    MakeInterfaceMap(std::shared_ptr<Impl> const& impl)
        : m_interfaces(std::static_pointer_cast<Interfaces>(impl)...)
    {
    }

    MakeInterfaceMap(std::shared_ptr<ServiceFactory> factory) : m_factory(std::move(factory))
    {
        if (!m_factory)
        {
            throw ServiceException("The service factory argument must not be nullptr.");
        }
    }

    operator InterfaceMapPtr() { return Build(); }
    operator InterfaceMapConstPtr() { return Build(); }

private:
    InterfaceMapPtr Build() const
    {
        auto map = std::make_shared<InterfaceMap>();
        Insert(*map, std::index_sequence_for<Interfaces...>{});
        if (m_factory)
        {
            map->insert(std::make_pair(detail::ServiceFactoryKey(),
                                       std::static_pointer_cast<void>(m_factory)));
        }
        return map;
    }

    template <std::size_t... Is>
    void Insert(InterfaceMap& map, std::index_sequence<Is...>) const
    {
        (map.insert(std::make_pair(us_service_interface_iid<Interfaces>(),
                                   std::static_pointer_cast<void>(std::get<Is>(m_interfaces)))),
         ...);
    }

    std::shared_ptr<ServiceFactory> m_factory;
    std::tuple<std::shared_ptr<Interfaces>...> m_interfaces;
};

// The object registered under I's id, or nullptr. `map` must not be null.
template <class Interface>
std::shared_ptr<Interface> ExtractInterface(InterfaceMapConstPtr const& map)
{
    auto it = map->find(us_service_interface_iid<Interface>());
    if (it == map->end())
    {
        return nullptr;
    }
    return std::static_pointer_cast<Interface>(it->second);
}

// The object registered under `interfaceId`; an empty id yields the first entry of the map.
inline std::shared_ptr<void> ExtractInterface(InterfaceMapConstPtr const& map,
                                              std::string const& interfaceId)
{
    if (!map)
    {
        return nullptr;
    }
    if (interfaceId.empty())
    {
        return map->empty() ? nullptr : map->begin()->second;
    }
    auto it = map->find(interfaceId);
    return it == map->end() ? nullptr : it->second;
}

template <class T>
std::shared_ptr<ServiceFactory> ToFactory(std::shared_ptr<T> const& factory)
{
    return std::static_pointer_cast<ServiceFactory>(factory);
}

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SERVICEINTERFACE_H
