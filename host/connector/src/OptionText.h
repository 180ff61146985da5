#pragma once

#include "connector/OptionValue.h"

#include <string>

namespace connectorstub
{

// A setting's value as the journal shows it: the number (kind 1), the text (kind 2), the texts
// joined by "," (kind 3) or "plain" (kind 0).
std::string optionText(const connector::OptionValue& value);

} // namespace connectorstub
