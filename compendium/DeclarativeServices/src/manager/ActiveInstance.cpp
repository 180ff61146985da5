/*
 * Drives one component object through construction, binding, activation, rebinding and teardown.
 * Activate builds the context that the later calls share, and ApplyBindings keeps its bound
 * services in step with the component's Bind and Unbind calls. Deactivate empties both pointers,
 * after which ApplyBindings and Modified return without effect.
 */
#include "manager/ActiveInstance.h"

#include <stdexcept>

namespace cppmicroservices::ds
{

// The instance is made from the member bundleContext because ctx has already been moved from; this
// relies on bundleContext being declared before instance.
ActiveInstance::ActiveInstance(ComponentLoader& loader, BundleContext ctx, LogFn logFn)
    : bundleContext(std::move(ctx)), log(std::move(logFn)),
      instance(loader.NewInstance(bundleContext))
{
}

ActiveInstance::~ActiveInstance()
{
    Deactivate();
}

void ActiveInstance::Activate(std::weak_ptr<ComponentConfiguration> configuration,
                              std::unordered_map<std::string, Any> properties,
                              std::vector<BoundReference> bound)
{
    try
    {
        context = std::make_shared<ComponentContextImpl>(std::move(configuration), bundleContext,
                                                         std::move(properties), std::move(bound));
        instance->CreateInstance(context);
        // A failure in binding is only logged, and activation goes on; a failure in CreateInstance
        // or Activate reaches the outer handler and is rethrown.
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
        // The context is still null if constructing it threw. Otherwise it is invalidated before
        // release, since other holders of the shared pointer may keep it alive.
        if (context)
        {
            context->Invalidate();
        }
        context.reset();
        instance.reset();
        throw;
    }
    activated = true;
    hasModified = instance->DoesModifiedMethodExist();
}

InterfaceMapConstPtr ActiveInstance::ServiceMap(std::vector<std::string> const& interfaces)
{
    // Without an instance the map is null, so the first requested interface throws, while an empty
    // list returns null.
    InterfaceMapPtr map = instance ? instance->GetInterfaceMap() : nullptr;
    for (auto const& iface : interfaces)
    {
        if (!map || map->find(iface) == map->end())
        {
            throw std::runtime_error("the instance does not provide interface " + iface);
        }
    }
    return map;
}

void ActiveInstance::ApplyBindings(ReferenceDescription const& reference,
                                   std::vector<BindingCall> const& calls)
{
    for (auto const& call : calls)
    {
        // Held for the call: the component's own Bind or Unbind may deactivate it.
        auto inst = instance;
        auto ctx = context;
        if (!inst || !ctx)
        {
            // Deactivated already.
            return;
        }
        InterfaceMapConstPtr service = ctx->FindBound(reference.name, call.service);
        if (call.kind == BindingCall::Kind::Bind)
        {
            // A service already in the context is reused; otherwise it is fetched and added before
            // the Bind call, and it stays there even if Bind throws.
            if (!service)
            {
                service = ServiceObject(bundleContext, call.service);
                if (!service)
                {
                    log("no usable service to bind to reference " + reference.name, nullptr);
                    // Skips this call only; later calls for the reference still run.
                    continue;
                }
                ctx->AddBound(reference.name, BoundReference::Service{call.service, service});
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
            // Removed only after the Unbind call, so the context still holds the service during
            // it, and removed even when that call threw.
            ctx->RemoveBound(reference.name, call.service);
        }
    }
}

void ActiveInstance::Modified(std::unordered_map<std::string, Any> properties)
{
    // Held for the call: the component's own Modified may deactivate it.
    auto inst = instance;
    auto ctx = context;
    if (!inst || !ctx)
    {
        return;
    }
    // Set before the call so that Modified sees the new values; they stay set if it throws.
    ctx->SetProperties(std::move(properties));
    inst->Modified();
}

void ActiveInstance::Deactivate()
{
    // Moved out first: whatever the component's code does meanwhile finds it deactivated.
    auto inst = std::move(instance);
    auto ctx = std::move(context);
    instance.reset();
    context.reset();
    bool const wasActivated = activated;
    activated = false;
    // An instance that was never activated gets no Deactivate or Unbind calls and is just
    // released.
    if (inst && wasActivated)
    {
        try
        {
            inst->Deactivate();
        }
        catch (...)
        {
            log("Deactivate failed", std::current_exception());
        }
        // A separate try block, so a throwing Deactivate does not prevent the unbinding.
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
        // Comes last because the component may still use its context during Deactivate and Unbind.
        ctx->Invalidate();
    }
}

} // namespace cppmicroservices::ds
