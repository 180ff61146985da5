#pragma once

#include "ActivatedComponent.h"
#include "Bound.h"
#include "EnvGuard.h"
#include "RunSequence.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"
#include "nexa/Shutdown.h"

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
