#pragma once

#include "hoststub/Journal.h"
#include "hoststub/Scenario.h"

#include <cppmicroservices/cm/ConfigurationAdmin.hpp>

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

// Every wait in these tests is bounded by this; none is expected to come near it.
constexpr std::chrono::milliseconds bound = 10s;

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
        hoststub::Journal::setListener(nullptr);
        hoststub::Journal::setEnabled(true);
        hoststub::Scenario::reset();
    }
};

// The stand-ins only pass the admin on; nothing calls into it.
class FakeConfigurationAdmin : public cppmicroservices::service::cm::ConfigurationAdmin
{
public:
    using Configuration = cppmicroservices::service::cm::Configuration;
    std::shared_ptr<Configuration> GetConfiguration(const std::string&) override { return nullptr; }
    std::shared_ptr<Configuration> CreateFactoryConfiguration(const std::string&) override
    {
        return nullptr;
    }
    std::shared_ptr<Configuration> GetFactoryConfiguration(const std::string&,
                                                           const std::string&) override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<Configuration>> ListConfigurations(const std::string&) override
    {
        return {};
    }
};

// Sets an environment variable for one scope (nullopt unsets it) and puts back what was there.
class EnvVar
{
public:
    EnvVar(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
        {
            m_old = old;
        }
        set(value);
    }
    ~EnvVar() { set(m_old); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value)
        {
            ::setenv(m_name.c_str(), value->c_str(), 1);
        }
        else
        {
            ::unsetenv(m_name.c_str());
        }
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vela-host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<hoststub::Entry> entriesNamed(const std::string& call)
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
