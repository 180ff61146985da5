#ifndef CPPMICROSERVICES_SRC_ARCHIVE_MANIFESTPARSER_H
#define CPPMICROSERVICES_SRC_ARCHIVE_MANIFESTPARSER_H

#include "cppmicroservices/AnyMap.h"

#include <stdexcept>
#include <string>

namespace cppmicroservices::archive
{

// A manifest that is not JSON, or whose root is not an object. what() is the parser's message
// ("The Json root element must be an object." for the latter).
class ManifestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of objects and arrays accepted in a manifest.
constexpr int MaxManifestDepth = 256;

// JSON text -> manifest map:
//   object -> AnyMap (UNORDERED_MAP_CASEINSENSITIVE_KEYS), array -> std::vector<Any>,
//   string -> std::string (one leading '%' stripped), true/false -> bool,
//   integer within int -> int, any other number with a fraction or exponent -> double;
//   null and integers outside int give no value: the key (or array element) is dropped.
// Of keys that repeat (also in another letter case) the first value is kept, as in the library;
// a dropped value (null, an integer outside int) does not count as one.
// Throws ManifestError.
AnyMap ParseManifest(std::string const& json);

} // namespace cppmicroservices::archive

#endif // CPPMICROSERVICES_SRC_ARCHIVE_MANIFESTPARSER_H
