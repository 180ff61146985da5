#pragma once

// Sets TX_NEXA_CONNECTOR_SECURE_PORT from one input, runs the component's readSecurePort and
// holds the port against the model. Shared by the fuzz target and the regression test.

#include "ConnectorSettings.h"
#include "models/SecurePortModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace velafuzz
{

inline constexpr const char* securePortVariable = "TX_NEXA_CONNECTOR_SECURE_PORT";

// No bytes: the variable is absent. Otherwise its value is the bytes up to the first 0x00
// (an environment value cannot hold one), so a leading 0x00 gives an empty value.
inline std::optional<std::string> securePortValue(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return std::nullopt;
    }
    std::string value(reinterpret_cast<const char*>(data), size);
    return value.substr(0, value.find('\0'));
}

// Puts the variable into the environment through a buffer of our own: setenv keeps every value
// it was ever given, which millions of fuzz runs would turn into gigabytes.
inline void putSecurePort(const std::optional<std::string>& value)
{
    static std::unique_ptr<char[]> buffer;
    static std::size_t capacity = 0;
    ::unsetenv(securePortVariable);
    if (!value)
    {
        return;
    }
    const std::string entry = std::string(securePortVariable) + "=" + *value;
    if (entry.size() + 1 > capacity)
    {
        std::unique_ptr<char[]> larger(new char[entry.size() + 1]);
        buffer.swap(larger); // the environment no longer points at the old one
        capacity = entry.size() + 1;
    }
    std::memcpy(buffer.get(), entry.c_str(), entry.size() + 1);
    ::putenv(buffer.get());
}

inline std::string checkSecurePort(const std::uint8_t* data, std::size_t size)
{
    const std::optional<std::string> value = securePortValue(data, size);
    putSecurePort(value);
    const std::uint16_t expected = modelSecurePort(value);
    const std::uint16_t actual = nexa::rcf::vela::readSecurePort();
    putSecurePort(std::nullopt);
    if (expected == actual)
    {
        return {};
    }
    std::ostringstream out;
    out << "readSecurePort with " << securePortVariable
        << (value ? "=\"" + *value + "\"" : " absent") << ": model says " << expected
        << ", library says " << actual;
    return out.str();
}

} // namespace velafuzz
