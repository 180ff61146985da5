/*
 * Overrides environment variables of the process for the life of a guard object. The constructor
 * records each variable's old value before applying the new one, and the destructor writes the
 * records back through the same set helper.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velatest
{

// Sets environment variables for one scope (nullopt unsets one) and puts back what was there.
class EnvGuard
{
public:
    using Setting = std::pair<std::string, std::optional<std::string>>;

    explicit EnvGuard(std::vector<Setting> settings)
    {
        for (auto& [name, value] : settings)
        {
            // getenv returns a pointer into the environment, which the set call below may
            // invalidate, so the value is copied first.
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    EnvGuard(std::string name, std::optional<std::string> value)
        : EnvGuard(std::vector<Setting>{{std::move(name), std::move(value)}})
    {
    }
    ~EnvGuard()
    {
        for (const auto& [name, value] : m_saved)
        {
            set(name, value);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        // An empty string still defines the variable; only nullopt removes it.
        if (value)
        {
            ::setenv(name.c_str(), value->c_str(), 1);
        }
        else
        {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<Setting> m_saved;
};

} // namespace velatest
