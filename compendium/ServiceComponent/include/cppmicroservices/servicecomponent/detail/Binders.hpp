#ifndef CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_BINDERS_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_BINDERS_HPP

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// Bundle code written against the service-component headers may use the unqualified name.
using ComponentContext = cppmicroservices::service::component::ComponentContext;

namespace cppmicroservices::service::component::detail
{

// Connects one reference of a component to the component object of type T.
template <class T>
class Binder
{
public:
    Binder(std::string const& refName, std::string const& refType)
        : refName(refName), refType(refType)
    {
    }
    virtual ~Binder() = default;

    // With the type-erased service object the runtime hands over.
    virtual void Bind(std::shared_ptr<void> const& sObj, std::shared_ptr<T> const& cObj) = 0;
    virtual void UnBind(std::shared_ptr<void> const& sObj, std::shared_ptr<T> const& cObj) = 0;
    // With the service bound to the reference in the component context.
    virtual void Bind(std::shared_ptr<ComponentContext> const& ctx,
                      std::shared_ptr<T> const& cObj) = 0;
    virtual void Unbind(std::shared_ptr<ComponentContext> const& ctx,
                        std::shared_ptr<T> const& cObj) = 0;

    std::string GetReferenceName() { return refName; }
    std::string GetReferenceType() { return refType; }

private:
    std::string refName;
    std::string refType;
};

// A static reference is injected through the constructor; binding it later is a runtime error.
template <class T, class R>
class StaticBinder final : public Binder<T>
{
public:
    explicit StaticBinder(std::string const& refName)
        : Binder<T>(refName, us_service_interface_iid<R>())
    {
    }

    void Bind(std::shared_ptr<void> const&, std::shared_ptr<T> const&) override { Fail(); }
    void UnBind(std::shared_ptr<void> const&, std::shared_ptr<T> const&) override { Fail(); }
    void Bind(std::shared_ptr<ComponentContext> const&, std::shared_ptr<T> const&) override
    {
        Fail();
    }
    void Unbind(std::shared_ptr<ComponentContext> const&, std::shared_ptr<T> const&) override
    {
        Fail();
    }

private:
    [[noreturn]] void Fail()
    {
        throw std::runtime_error("Static reference " + this->GetReferenceName() +
                                 " cannot be bound or unbound dynamically");
    }
};

// A dynamic reference: the component's Bind<Name>/Unbind<Name> members are called while it runs.
template <class T, class R>
class DynamicBinder final : public Binder<T>
{
public:
    using BindFuncT = std::function<void(T*, std::shared_ptr<R> const&)>;
    using UnbindFuncT = std::function<void(T*, std::shared_ptr<R> const&)>;

    DynamicBinder(std::string const& refName, BindFuncT bind, UnbindFuncT unbind)
        : Binder<T>(refName, us_service_interface_iid<R>()), bindFn(std::move(bind)),
          unbindFn(std::move(unbind))
    {
    }

    void Bind(std::shared_ptr<void> const& sObj, std::shared_ptr<T> const& cObj) override
    {
        bindFn(cObj.get(), Cast(sObj));
    }

    void UnBind(std::shared_ptr<void> const& sObj, std::shared_ptr<T> const& cObj) override
    {
        unbindFn(cObj.get(), Cast(sObj));
    }

    // With the best bound service; an optional reference with nothing bound is bound (and
    // unbound) with nullptr.
    void Bind(std::shared_ptr<ComponentContext> const& ctx, std::shared_ptr<T> const& cObj) override
    {
        bindFn(cObj.get(), ctx->LocateService<R>(this->GetReferenceName()));
    }

    void Unbind(std::shared_ptr<ComponentContext> const& ctx,
                std::shared_ptr<T> const& cObj) override
    {
        unbindFn(cObj.get(), ctx->LocateService<R>(this->GetReferenceName()));
    }

private:
    std::shared_ptr<R> Cast(std::shared_ptr<void> const& sObj)
    {
        if (!sObj)
        {
            throw std::runtime_error("Null service object for reference " +
                                     this->GetReferenceName());
        }
        return std::static_pointer_cast<R>(sObj);
    }

    BindFuncT bindFn;
    UnbindFuncT unbindFn;
};

} // namespace cppmicroservices::service::component::detail

#endif // CPPMICROSERVICES_SERVICECOMPONENT_DETAIL_BINDERS_HPP
