#pragma once

#include "ActivatedComponent.h"
#include "Bound.h"
#include "EnvGuard.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"
#include "nexa/Shutdown.h"
#include "nexa/rcf/common/NexaCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace componenttest
{

using namespace std::chrono_literals;
// The shared support: bound, EnvGuard, the fakes, realmArgs, the run thread.
using namespace velatest;
using hoststub::HostCall;
using hoststub::Scenario;

// The calls of `calls` up to and including the `occurrence`th `last`.
inline std::vector<HostCall> upTo(const std::vector<HostCall>& calls, HostCall last,
                                  int occurrence = 1)
{
    std::vector<HostCall> prefix;
    for (const auto& call : calls)
    {
        prefix.push_back(call);
        if (call == last && --occurrence == 0)
        {
            return prefix;
        }
    }
    return {};
}

// What run called: not the comings and goings of the objects handed out, not the activation's
// NexaCommon, and not what the library does on its own when it delivers a shutdown request.
inline std::vector<HostCall> hostCalls()
{
    std::vector<HostCall> calls;
    for (const auto& call : hoststub::Journal::calls())
    {
        if (hoststub::kindOf(call) == hoststub::CallKind::Call &&
            call != HostCall::LatchCountDown && call != HostCall::NexaCommonConstructor)
        {
            calls.push_back(call);
        }
    }
    return calls;
}

inline std::vector<std::vector<std::string>> argsOf(HostCall call)
{
    std::vector<std::vector<std::string>> result;
    for (const auto& entry : hoststub::Journal::entries())
    {
        if (entry.call == call)
        {
            result.push_back(entry.args);
        }
    }
    return result;
}

// An exception type of the host's own, to see that run passes exceptions on unchanged.
struct HostFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The activated component, with the helpers these tests read the run through.
class ComponentTest : public velatest::ActivatedComponentTest
{
protected:
    // run on a thread of its own, so that a run that wrongly goes on to its final wait is
    // released and reported instead of hanging the test.
    int runBounded(std::vector<std::string> args)
    {
        RunThread thread(*m_daemon, std::move(args));
        return thread.result();
    }

    // The host calls that a whole run makes with `records` service-publisher records in this
    // fixture's environment, taken from a component of its own that a request ends at once; the
    // scenario is reset afterwards. What a run that ends early must have called up to its end.
    std::vector<HostCall> wholeRunCalls(std::size_t records)
    {
        Scenario::setRecords(publisherNames(records));
        Scenario::requestShutdownAt(HostCall::ExposeShutdownInterface,
                                    hoststub::ShutdownRequest::Stop);
        auto daemon = std::make_shared<NexaVelaDaemon>(m_properties, m_admin);
        daemon->Activate(m_context);
        hoststub::Journal::clear();
        {
            RunThread run(*daemon, realmArgs());
            EXPECT_EQ(run.result(), toInt(ExitCode::Ended)) << "the whole run did not end";
        }
        const std::vector<HostCall> calls = hostCalls();
        daemon.reset();
        Scenario::reset();
        return calls;
    }

    // "p1", "p2", ... "p<count>".
    static std::vector<std::string> publisherNames(std::size_t count)
    {
        std::vector<std::string> names;
        for (std::size_t i = 1; i <= count; ++i)
        {
            names.push_back("p" + std::to_string(i));
        }
        return names;
    }

    // The destructor entries that follow the last entry named `after`.
    static std::vector<hoststub::Entry> destructorsAfter(HostCall after)
    {
        const auto entries = hoststub::Journal::entries();
        std::size_t from = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].call == after)
            {
                from = i + 1;
            }
        }
        std::vector<hoststub::Entry> result;
        for (std::size_t i = from; i < entries.size(); ++i)
        {
            if (hoststub::kindOf(entries[i].call) == hoststub::CallKind::Destructor)
            {
                result.push_back(entries[i]);
            }
        }
        return result;
    }
};

} // namespace componenttest
