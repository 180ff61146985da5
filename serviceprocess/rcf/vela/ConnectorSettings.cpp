#include "ConnectorSettings.h"

#include <cstdlib>
#include <string_view>

namespace nexa::rcf::vela
{

namespace
{

constexpr std::uint32_t highestPort = 65535;

// White space as strtoul skips it in the "C" locale; the environment is not locale-dependent.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::uint16_t readSecurePort() noexcept
{
    const char* const value = std::getenv("TX_NEXA_CONNECTOR_SECURE_PORT");
    if (value == nullptr)
    {
        return 0;
    }
    // Read in place: no copy, so nothing here can fail beyond giving 0.
    const std::string_view text(value);
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at]))
    {
        ++at;
    }
    if (at < text.size() && text[at] == '-')
    {
        return 0;
    }
    if (at < text.size() && text[at] == '+')
    {
        ++at;
    }
    if (at == text.size() || !isDigit(text[at]))
    {
        return 0;
    }
    std::uint32_t port = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
    {
        port = port * 10 + static_cast<std::uint32_t>(text[at] - '0');
        if (port > highestPort)
        {
            return 0;
        }
    }
    return static_cast<std::uint16_t>(port);
}

void appendName(fl::filesystem::path& path, const std::u16string& name)
{
    if (!name.empty())
    {
        fl::filesystem::detail::concatenate_pathname(path.text(), name, path.flag());
    }
}

} // namespace nexa::rcf::vela
