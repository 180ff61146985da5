#pragma once

#include "fl/filesystem/basic_path.h"

#include <cstdint>
#include <string>

namespace nexa::rcf::vela
{

// The connector's secure port from TX_NEXA_CONNECTOR_SECURE_PORT, read as a decimal number the
// way strtoul reads one (leading white space, an optional "+", trailing characters ignored).
// 0, meaning "give no port", for an absent or unusable value: no digits, a minus sign, or a
// number above 65535, which is never wrapped into some other port.
std::uint16_t readSecurePort() noexcept;

// Appends a non-empty name to the path as its last element, keeping the path's own flag.
void appendName(fl::filesystem::path& path, const std::u16string& name);

} // namespace nexa::rcf::vela
