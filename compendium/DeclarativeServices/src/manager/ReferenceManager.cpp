#include "manager/ReferenceManager.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceObjects.h"

#include <algorithm>
#include <stdexcept>

namespace cppmicroservices::ds
{

namespace
{
bool Better(ServiceReferenceU const& a, ServiceReferenceU const& b)
{
    return b < a;
}

ReferenceReaction Rebind(std::vector<BindingCall> calls)
{
    return ReferenceReaction{ReferenceReaction::Kind::Rebind, std::move(calls)};
}

ReferenceReaction Just(ReferenceReaction::Kind kind)
{
    return ReferenceReaction{kind, {}};
}
} // namespace

InterfaceMapConstPtr ServiceObject(BundleContext context, ServiceReferenceU const& service)
{
    try
    {
        // Through ServiceObjects, as the library binds: a prototype-scoped service gives each
        // component an object of its own, where BundleContext::GetService gives one per bundle.
        return context.GetServiceObjects(service).GetService();
    }
    catch (std::exception const&)
    {
        // Unregistered meanwhile, or the bundle's context is gone.
        return nullptr;
    }
}

ReferenceManager::ReferenceManager(ReferenceDescription d, OwnServiceTest own)
    : description(std::move(d)), isOwn(std::move(own))
{
}

ReferenceManager::~ReferenceManager()
{
    Stop();
}

void ReferenceManager::Start(std::shared_ptr<ServiceIndex> services,
                             std::function<void(ServiceEvent const&)> onEvent)
{
    auto [subscription, current] = services->Subscribe(description.target, std::move(onEvent));
    index = std::move(services);
    token = subscription;
    std::vector<ServiceReferenceU> matching;
    for (auto const& r : current)
    {
        if (r && !isOwn(r))
        {
            matching.push_back(r);
        }
    }
    std::sort(matching.begin(), matching.end(), Better);
    BindBest(std::move(matching));
}

void ReferenceManager::Stop()
{
    bound.clear();
    departed.clear();
    if (index)
    {
        index->Unsubscribe(token);
        index.reset();
    }
}

bool ReferenceManager::Satisfied() const
{
    return !description.mandatory || !bound.empty();
}

std::vector<ServiceReferenceU> ReferenceManager::Matching() const
{
    // A departed service drops out of the list once it is unregistered for good.
    departed.erase(std::remove_if(departed.begin(), departed.end(),
                                  [](ServiceReferenceU const& r) { return !r; }),
                   departed.end());
    std::vector<ServiceReferenceU> result;
    if (!index)
    {
        return result;
    }
    for (auto const& r : index->Matching(token))
    {
        if (r && !Departed(r) && !isOwn(r))
        {
            result.push_back(r);
        }
    }
    std::sort(result.begin(), result.end(), Better);
    return result;
}

bool ReferenceManager::IsBound(ServiceReferenceBase const& service) const
{
    return std::find(bound.begin(), bound.end(), service) != bound.end();
}

bool ReferenceManager::Departed(ServiceReferenceBase const& service) const
{
    return std::find(departed.begin(), departed.end(), service) != departed.end();
}

void ReferenceManager::BindBest(std::vector<ServiceReferenceU> matching)
{
    bound = std::move(matching);
    if (!description.multiple && bound.size() > 1)
    {
        bound.resize(1);
    }
}

void ReferenceManager::Insert(ServiceReferenceU const& service)
{
    bound.insert(std::upper_bound(bound.begin(), bound.end(), service, Better), service);
}

ReferenceReaction ReferenceManager::Update(ServiceEvent const& event)
{
    ServiceReferenceU service = event.GetServiceReference();
    if (!service || isOwn(service))
    {
        return {};
    }
    switch (event.GetType())
    {
    case ServiceEvent::SERVICE_REGISTERED:
    case ServiceEvent::SERVICE_MODIFIED:
        departed.erase(std::remove(departed.begin(), departed.end(), service), departed.end());
        // A modified service that is bound already stays as it is; one that is not is a new match.
        return IsBound(service) ? ReferenceReaction() : Arrival(service);
    case ServiceEvent::SERVICE_UNREGISTERING:
    case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
        // A lookup may still find it for a while (a registry that lists an unregistering
        // service, or an event of another thread that got here first): it is not to be bound
        // again.
        if (!Departed(service))
        {
            departed.push_back(service);
        }
        return IsBound(service) ? Departure(service) : ReferenceReaction();
    }
    return {};
}

ReferenceReaction ReferenceManager::Arrival(ServiceReferenceU const& service)
{
    auto matching = Matching();
    if (std::find(matching.begin(), matching.end(), service) == matching.end())
    {
        // Gone again before its arrival got here: its departure has passed already.
        return {};
    }
    if (!Satisfied())
    {
        BindBest(std::move(matching));
        return Satisfied() ? Just(ReferenceReaction::Kind::Satisfaction) : ReferenceReaction();
    }
    bool const nothingBound = bound.empty();
    bool const better = nothingBound || bound.front() < service;
    if (!description.dynamic)
    {
        if (!description.greedy)
        {
            // Reluctant: what is bound stays, even an empty optional reference.
            return {};
        }
        if (description.multiple)
        {
            BindBest(std::move(matching));
            return Just(ReferenceReaction::Kind::Reactivate);
        }
        if (!better)
        {
            return {};
        }
        bound = {service};
        return Just(ReferenceReaction::Kind::Reactivate);
    }
    if (description.multiple)
    {
        Insert(service);
        if (nothingBound && !description.greedy)
        {
            // The library binds the first service of an empty reluctant multiple reference
            // twice.
            return Rebind({{BindingCall::Kind::Bind, service}, {BindingCall::Kind::Bind, service}});
        }
        return Rebind({{BindingCall::Kind::Bind, service}});
    }
    if (nothingBound)
    {
        bound = {service};
        return Rebind({{BindingCall::Kind::Bind, service}});
    }
    if (!description.greedy || !better)
    {
        return {};
    }
    ServiceReferenceU old = bound.front();
    bound = {service};
    return Rebind({{BindingCall::Kind::Bind, service}, {BindingCall::Kind::Unbind, old}});
}

ReferenceReaction ReferenceManager::Departure(ServiceReferenceU const& service)
{
    if (!description.dynamic)
    {
        BindBest(Matching());
        return Just(Satisfied() ? ReferenceReaction::Kind::Reactivate
                                : ReferenceReaction::Kind::Satisfaction);
    }
    if (description.multiple)
    {
        bound.erase(std::find(bound.begin(), bound.end(), service));
        if (!Satisfied())
        {
            return Just(ReferenceReaction::Kind::Satisfaction);
        }
        return Rebind({{BindingCall::Kind::Unbind, service}});
    }
    BindBest(Matching());
    if (!bound.empty())
    {
        // The replacement is bound before the old service is let go.
        return Rebind(
            {{BindingCall::Kind::Bind, bound.front()}, {BindingCall::Kind::Unbind, service}});
    }
    if (!Satisfied())
    {
        return Just(ReferenceReaction::Kind::Satisfaction);
    }
    return Rebind({{BindingCall::Kind::Unbind, service}});
}

} // namespace cppmicroservices::ds
