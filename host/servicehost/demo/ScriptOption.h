#pragma once

#include "HostExtension.h"

#include "hoststub/HostCall.h"

#include <vector>

namespace servicehost
{

// The demo build's "--script CALL=VALUE" (repeatable): the result that the common library
// stand-in gives for CALL, so that each of run's exit codes can be shown.
class ScriptOption final : public HostExtension
{
public:
    // The calls that --script can give a result to, in the order the help lists them.
    static const std::vector<hoststub::HostCall>& scriptableCalls();

    bool takeOption(const std::vector<std::string>& args, std::size_t& i) override;
    std::string synopsis() const override;
    std::string help() const override;
    void apply() override;

private:
    struct Script
    {
        hoststub::HostCall call;
        int value;
    };

    std::vector<Script> m_scripts;
};

} // namespace servicehost
