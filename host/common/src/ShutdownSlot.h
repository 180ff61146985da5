#pragma once

#include "nexa/Shutdown.h"

#include <cstdint>
#include <memory>

// The shutdown handle that the common library holds: one process-wide slot, tagged with the id of
// the NexaCommon that filled it (ids are never reused, unlike addresses).
namespace hoststub::detail
{

void publishHandle(std::uint64_t owner, std::shared_ptr<nexa::Shutdown> handle);
// Empties the slot if `owner` filled it, unless the scenario keeps handles.
void giveUpHandle(std::uint64_t owner) noexcept;
// Empties the slot whoever filled it (a scenario's reset).
void forgetHandle() noexcept;
std::weak_ptr<nexa::Shutdown> publishedHandle();

} // namespace hoststub::detail
