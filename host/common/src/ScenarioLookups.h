#pragma once

#include "agent/spf/frameworksetup/SPFConfiguration.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The parts of the scenario that only the common library reads. Each call copies what it needs
// under the scenario's lock and returns; none calls out while holding it.
namespace hoststub::detail
{

std::pair<std::u16string, bool> userStorageRoot();
std::vector<std::string> publisherNames();
std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName);

// Whether the library keeps its copy of the shutdown handle after its NexaCommon has gone.
bool keepsShutdownHandle() noexcept;

void setTakenOver(std::shared_ptr<const agent::spf::frameworksetup::SPFConfiguration::State> state);

} // namespace hoststub::detail
