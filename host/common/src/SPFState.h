#pragma once

#include "agent/spf/frameworksetup/SPFConfiguration.h"
#include "agent/spf/frameworksetup/SPFConfigurationBuilder.h"

#include <string>
#include <vector>

// The content that builders and configurations share with the setup library. Both are fixed once
// made, so any number of holders may read them without a lock, and none depends on the NexaCommon
// that handed them out.
struct agent::spf::frameworksetup::SPFConfigurationBuilder::State
{
    std::string realmName;
    std::string profile;
};

struct agent::spf::frameworksetup::SPFConfiguration::State
{
    std::vector<std::string> publisherNames;
    std::string realmName;
};
