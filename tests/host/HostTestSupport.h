#pragma once

#include "Bound.h"
#include "EnvGuard.h"
#include "FakeConfigurationAdmin.h"

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hosttest
{

using namespace std::chrono_literals;

using hoststub::HostCall;
using velatest::bound;
using velatest::EnvGuard;
using velatest::FakeConfigurationAdmin;

// Scripted defaults and a clear journal before and after each test.
class ScenarioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hoststub::Journal::setEnabled(true);
        hoststub::Scenario::reset();
    }
    void TearDown() override
    {
        hoststub::Journal::setEnabled(true);
        hoststub::Scenario::reset();
    }
};

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vela-host-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards. The
        // folder gets mode 0700.
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<hoststub::Entry> entriesNamed(HostCall call)
{
    std::vector<hoststub::Entry> found;
    for (const auto& entry : hoststub::Journal::entries())
    {
        if (entry.call == call)
        {
            found.push_back(entry);
        }
    }
    return found;
}

} // namespace hosttest
