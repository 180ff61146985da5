#pragma once

#include "nexa/rcf/common/NexaCommon.h"

#include <cppmicroservices/AnyMap.h>

#include <functional>
#include <memory>
#include <vector>

namespace benchsupport
{

// The host calls that one run of the component made, taken from the scenario's journal, made again
// directly: what the run's calls cost without the component between them. Each call gets the
// arguments the run gave it, in the run's order, on objects the replay holds as run held its own,
// so nothing here restates what run does.
class HostCallReplay
{
public:
    struct Objects;
    using Step = std::function<void(Objects&)>;

    // The calls of the journal as it stands, which must hold one whole run and nothing else.
    HostCallReplay(std::shared_ptr<cppmicroservices::AnyMap> properties,
                   nexa::rcf::common::NexaCommon::ConfigAdminPtr admin);

    // Makes the calls on `common`, which it destroys where the run destroyed its own.
    void replay(std::unique_ptr<nexa::rcf::common::NexaCommon>& common) const;

private:
    std::shared_ptr<cppmicroservices::AnyMap> m_properties;
    nexa::rcf::common::NexaCommon::ConfigAdminPtr m_admin;
    std::vector<Step> m_steps;
};

} // namespace benchsupport
