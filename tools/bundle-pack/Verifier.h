#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bundlepack
{

// What verify, and each of its checks, finds. Faults: what the framework or the loader refuses, and
// every difference from the bundle as declared. Warnings: what bundle-pack never writes but the
// framework, as the real library, installs all the same (each says how the framework takes it).
struct Verdict
{
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
};

// The bundle a file is checked as: ours, with its exports and every manifest value as declared,
// or any other bundle that `append` packed, known by its symbolic name alone; the exports and
// the manifest beyond that name are the other bundle's own business.
struct Expectation
{
    std::string symbolicName;
    bool declared = false; // ours: exports and the whole manifest are checked too
};

Expectation declaredBundle();
Expectation otherBundle(const std::string& symbolicName);

// Checks a built module: that it is an ELF shared object of this machine's kind whose dynamic
// symbol table defines exactly the bundle's three entry points, global and visible; that a
// resource archive ends the file right after the ELF image, with the two entries and every
// header field the bundle's archive has; and that the manifest inside inflates, matches its CRC
// and has exactly the declared keys, types and values. One line for each finding. For another
// bundle, the same without the exports and with only the manifest's name compared.
Verdict verifyModule(std::string_view module, const std::string& what,
                     const Expectation& expected = declaredBundle());

// The same checks on an archive alone (as `pack` writes it), without the ELF parts.
Verdict verifyArchive(std::string_view archive, const std::string& what,
                      const Expectation& expected = declaredBundle());

} // namespace bundlepack
