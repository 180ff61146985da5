#pragma once

// What the tracker tests share: a started framework, a service interface whose objects carry a
// number, and a customizer that writes each call it gets.
#include "StartedFramework.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velatest
{

struct Numbered
{
    virtual ~Numbered() = default;
    virtual int Number() const = 0;
};

struct Unrelated
{
    virtual ~Unrelated() = default;
};

struct NumberedImpl : Numbered, Unrelated
{
    explicit NumberedImpl(int n) : n(n) {}
    int Number() const override { return n; }
    int const n;
};

// The "n" property of a service: how the tests name it.
inline int NumberOf(cppmicroservices::ServiceReferenceBase const& ref)
{
    return cppmicroservices::any_cast<int>(ref.GetProperty("n"));
}

class TrackerTest : public StartedFrameworkTest
{
protected:
    // A Numbered service with the property "n" (and the others given).
    cppmicroservices::ServiceRegistration<Numbered>
    Register(int n, cppmicroservices::ServiceProperties props = {})
    {
        props["n"] = n;
        return context.RegisterService<Numbered>(std::make_shared<NumberedImpl>(n), props);
    }
};

// Writes each call as A<n>, M<n> or R<n> (AddingService, ModifiedService, RemovedService).
// AddingService gets the service from the context, or returns nullptr for a refused number;
// `onAdding` runs inside it, after the call is written.
class Recorder : public cppmicroservices::ServiceTrackerCustomizer<Numbered>
{
public:
    explicit Recorder(cppmicroservices::BundleContext c) : context(std::move(c)) {}

    std::shared_ptr<Numbered>
    AddingService(cppmicroservices::ServiceReference<Numbered> const& ref) override
    {
        Write("A", ref);
        if (onAdding)
        {
            onAdding();
        }
        return refused.count(NumberOf(ref)) > 0 ? nullptr : context.GetService(ref);
    }

    void ModifiedService(cppmicroservices::ServiceReference<Numbered> const& ref,
                         std::shared_ptr<Numbered> const&) override
    {
        Write("M", ref);
    }

    void RemovedService(cppmicroservices::ServiceReference<Numbered> const& ref,
                        std::shared_ptr<Numbered> const&) override
    {
        Write("R", ref);
    }

    // The calls so far, space-separated, and forgets them.
    std::string Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (auto const& call : calls)
        {
            text += (text.empty() ? "" : " ") + call;
        }
        calls.clear();
        return text;
    }

    // The calls so far as a set, for what comes in no specified order, and forgets them.
    std::multiset<std::string> TakeUnordered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::multiset<std::string> set(calls.begin(), calls.end());
        calls.clear();
        return set;
    }

    std::set<int> refused;
    std::function<void()> onAdding;

private:
    void Write(char const* what, cppmicroservices::ServiceReferenceBase const& ref)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(what + std::to_string(NumberOf(ref)));
    }

    cppmicroservices::BundleContext context;
    std::mutex mutex;
    std::vector<std::string> calls;
};

} // namespace velatest
