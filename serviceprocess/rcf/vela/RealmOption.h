#pragma once

#include <string>
#include <vector>

namespace nexa::rcf::vela
{

// The value of the one required long option "--realm-id"; every other element is dropped.
// The option library's exceptions pass unchanged.
std::string parseRealmId(const std::vector<std::string>& args);

} // namespace nexa::rcf::vela
