#pragma once

#include "Verifier.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bundlepack
{

// verify's checks of the resource archive that ends `file`, which bundle-pack writes at
// `expectedStart` (right after the ELF image, or at 0 for an archive alone): the end record,
// the bundle's two entries field by field, their layout, and the manifest. Other bundle folders,
// bytes before the archive and local headers that disagree with the central directory are
// warnings where the framework installs the module all the same. The bundle's folder and its
// manifest are those of `expected`.
void checkArchive(std::string_view file, std::uint64_t expectedStart, const std::string& what,
                  const Expectation& expected, Verdict& verdict);

} // namespace bundlepack
