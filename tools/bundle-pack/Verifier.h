#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bundlepack
{

// Checks a built module: that it is an ELF shared object whose dynamic symbol table defines
// exactly the bundle's three entry points, global and visible; that a resource archive ends the
// file right after the ELF image, with the two entries and every header field the bundle's
// archive has; and that the manifest inside inflates, matches its CRC and has exactly the
// declared keys, types and values. Returns one line for each fault, empty when all is well.
std::vector<std::string> verifyModule(std::string_view module, const std::string& what);

// The same checks on an archive alone (as `pack` writes it), without the ELF parts.
std::vector<std::string> verifyArchive(std::string_view archive, const std::string& what);

} // namespace bundlepack
