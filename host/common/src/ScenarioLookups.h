#pragma once

#include "agent/spf/frameworksetup/SPFConfiguration.h"
#include "nexa/Shutdown.h"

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

bool realHost();
std::pair<std::u16string, bool> userStorageRoot();
std::vector<std::string> publisherNames();
std::optional<bool> waitForAllServicesAnswer(const std::string& publisherName);

// The published handle: one process-wide slot, tagged with the id of the NexaCommon that
// filled it (ids are never reused, unlike addresses).
void publishHandle(std::uint64_t owner, std::shared_ptr<nexa::Shutdown> handle);
// Empties the slot if `owner` filled it, unless the scenario keeps handles.
void giveUpHandle(std::uint64_t owner) noexcept;

void setTakenOver(std::shared_ptr<const agent::spf::frameworksetup::SPFConfiguration::State> state);

} // namespace hoststub::detail
