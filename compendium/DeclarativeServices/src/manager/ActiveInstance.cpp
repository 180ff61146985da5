/*
 * Holds one component instance with its context from creation to deactivation. The constructor
 * creates, binds and activates it, ApplyBindings and Modified act on it while it lives, and
 * Deactivate, which the destructor also runs, takes it down. Instance and context are set and
 * cleared as a pair, and a null instance means deactivated. What a component throws while binding,
 * unbinding or deactivating is logged, but failures in creation, activation and Modified reach the
 * caller.
 */
#include "manager/ActiveInstance.h"

#include <stdexcept>

namespace cppmicroservices::ds
{

ActiveInstance::ActiveInstance(ComponentLoader& loader, BundleContext const& bundleContext,
                               std::weak_ptr<ComponentConfiguration> configuration,
                               std::unordered_map<std::string, Any> properties,
                               std::function<std::vector<BoundReference>()> const& bind,
                               LogFn logFn)
    : log(std::move(logFn))
{
    try
    {
        instance = loader.NewInstance(bundleContext);
        // bind() runs before the assignment, so if it throws, `context` is still null in the
        // handler below.
        context = std::make_shared<ComponentContextImpl>(std::move(configuration), bundleContext,
                                                         std::move(properties), bind());
        instance->CreateInstance(context);
        // A failed binding is logged and activation goes on.
        try
        {
            instance->BindReferences(context);
        }
        catch (...)
        {
            log("binding references failed", std::current_exception());
        }
        instance->Activate();
    }
    catch (...)
    {
        // Cleans up here because the destructor does not run for an object whose constructor
        // throws. The context is invalidated as well, since the component may have kept a pointer
        // to it.
        if (context)
        {
            context->Invalidate();
        }
        context.reset();
        instance.reset();
        throw;
    }
}

ActiveInstance::~ActiveInstance()
{
    Deactivate();
}

InterfaceMapConstPtr ActiveInstance::ServiceMap(std::vector<std::string> const& interfaces)
{
    InterfaceMapPtr map = instance ? instance->GetInterfaceMap() : nullptr;
    // With no interfaces asked for, a missing instance or map is no error and null is returned.
    for (auto const& iface : interfaces)
    {
        if (!map || map->find(iface) == map->end())
        {
            throw std::runtime_error("the instance does not provide interface " + iface);
        }
    }
    return map;
}

void ActiveInstance::ApplyBindings(ReferenceManager& manager, std::vector<BindingCall> const& calls)
{
    ReferenceDescription const& reference = manager.Description();
    for (auto const& call : calls)
    {
        // Held for the call: the component's own Bind or Unbind may deactivate it.
        auto inst = instance;
        if (!inst)
        {
            // Deactivated by the component's own Bind or Unbind.
            return;
        }
        // `context` is set whenever `inst` is, as Deactivate clears both. A service found here is
        // already bound: Bind then skips fetching it but still calls the method, while Unbind
        // ignores a service that is not found.
        InterfaceMapConstPtr service = context->FindBound(reference.name, call.service);
        if (call.kind == BindingCall::Kind::Bind)
        {
            if (!service)
            {
                service = manager.ServiceObject(call.service);
                if (!service)
                {
                    log("no usable service to bind to reference " + reference.name, nullptr);
                    continue;
                }
                // Added before the call, so that the component can find the service through its
                // context inside Bind; it stays there even if Bind throws.
                context->AddBound(reference.name, BoundReference::Service{call.service, service});
            }
            try
            {
                inst->InvokeBindMethod(reference.name,
                                       ExtractInterface(service, reference.interfaceName));
            }
            catch (...)
            {
                log("binding reference " + reference.name + " failed", std::current_exception());
            }
        }
        else if (service)
        {
            try
            {
                inst->InvokeUnbindMethod(reference.name,
                                         ExtractInterface(service, reference.interfaceName));
            }
            catch (...)
            {
                log("unbinding reference " + reference.name + " failed", std::current_exception());
            }
            // Unbind may have deactivated the component and cleared the context. Removal waits
            // until after the call, so the service can still be found during it.
            if (context)
            {
                context->RemoveBound(reference.name, call.service);
            }
        }
    }
}

bool ActiveInstance::HasModified() const
{
    return instance && instance->DoesModifiedMethodExist();
}

void ActiveInstance::Modified(std::unordered_map<std::string, Any> properties)
{
    // Held for the call: the component's own Modified may deactivate it.
    auto inst = instance;
    // Set first, so that the component sees the new properties in Modified. The instance must
    // still be active: HasModified is false after deactivation, so it serves as the check to make
    // before this call.
    context->SetProperties(std::move(properties));
    inst->Modified();
}

void ActiveInstance::Deactivate()
{
    // Moved out first: whatever the component's code does meanwhile finds it deactivated.
    auto inst = std::move(instance);
    auto ctx = std::move(context);
    instance.reset();
    context.reset();
    if (inst)
    {
        // Each step has its own handler, so that a throw from Deactivate does not skip the
        // unbinding.
        try
        {
            inst->Deactivate();
        }
        catch (...)
        {
            log("Deactivate failed", std::current_exception());
        }
        try
        {
            inst->UnbindReferences();
        }
        catch (...)
        {
            log("unbinding references failed", std::current_exception());
        }
    }
    if (ctx)
    {
        // Comes last, because the component may still use its context while it deactivates and
        // unbinds.
        ctx->Invalidate();
    }
}

} // namespace cppmicroservices::ds
