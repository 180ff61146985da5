#pragma once

#include <string>
#include <vector>

namespace benchsupport
{

// The realm option read with Boost.Program_options directly, with the same option set and parser
// settings as the component: the floor that any wrapper around the library is measured against.
std::string bareRealmParse(const std::vector<std::string>& args);

} // namespace benchsupport
