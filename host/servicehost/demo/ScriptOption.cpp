/*
 * Handles the repeatable --script option in two stages. takeOption checks a CALL=VALUE pair and
 * stores it; apply later hands the stored pairs to the library's Scenario in the order given.
 * Reading the options therefore changes no result in the library. scriptableCalls is the single
 * list behind the check, the error text and the help, so the three agree.
 */
#include "ScriptOption.h"

#include "HostOptions.h"
#include "Report.h"

#include "QuotedInput.h"

#include "hoststub/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace servicehost
{

namespace
{

using hoststub::HostCall;

int parseInt(const std::string& text, const std::string& whole)
{
    if (text.empty())
    {
        throw UsageError("option --script " + velasupport::quoted(whole) + ": the value is empty");
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would look
    // like a bad value.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A non-zero character at end means trailing text, as in "12x". The INT limits matter where
    // long is wider than int: 2147483648 fits such a long but is refused.
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
    {
        throw UsageError("option --script " + velasupport::quoted(whole) + ": " +
                         velasupport::quoted(text) + " is not an integer");
    }
    return static_cast<int>(value);
}

HostCall scriptableCall(const std::string& name)
{
    const auto& calls = ScriptOption::scriptableCalls();
    const auto call = hoststub::hostCallNamed(name);
    // A call that the library knows but that is not in the list is refused just like an unknown
    // name.
    if (!call || std::find(calls.begin(), calls.end(), *call) == calls.end())
    {
        std::string known;
        for (const HostCall scriptable : calls)
        {
            known += (known.empty() ? "" : ", ") + std::string(hoststub::nameOf(scriptable));
        }
        throw UsageError("option --script: no scriptable call " + velasupport::quoted(name) +
                         " (known: " + known + ")");
    }
    return *call;
}

} // namespace

const std::vector<HostCall>& ScriptOption::scriptableCalls()
{
    // Not the conflict check: it is always the real one.
    static const std::vector<HostCall> calls = {
        HostCall::ConfigureStorageRoots,
        HostCall::WaitForInProcessDiscoveryAndRegisterAgent,
        HostCall::WaitForServiceDependencies,
        HostCall::WaitForConfigurations,
        HostCall::PublishAgentRegistration,
        // One service publisher whose wait answers VALUE (0: its services are not there).
        HostCall::WaitForAllServices,
    };
    return calls;
}

bool ScriptOption::takeOption(const std::vector<std::string>& args, std::size_t& i)
{
    const auto text = takeValue(args, i, "script");
    if (!text)
    {
        return false;
    }
    const auto equals = text->find('=');
    // An '=' at position 0, as in "=5", leaves no call name.
    if (equals == std::string::npos || equals == 0)
    {
        throw UsageError("option --script " + velasupport::quoted(*text) + ": expected CALL=VALUE");
    }
    // The split is at the first '=', so "CALL=1=2" has the value "1=2", which parseInt refuses.
    const HostCall call = scriptableCall(text->substr(0, equals));
    // Name and number are both checked before the pair is stored, so a refused option leaves
    // m_scripts as it was.
    m_scripts.push_back(Script{call, parseInt(text->substr(equals + 1), *text)});
    return true;
}

std::string ScriptOption::synopsis() const
{
    return "[--script CALL=VALUE]...";
}

std::string ScriptOption::help() const
{
    std::string text = "  --script CALL=VALUE   the result the common library gives for CALL;\n"
                       "                        repeatable. CALL is one of:\n";
    for (const HostCall call : scriptableCalls())
    {
        // Built from the list itself, so a call added there shows up in the help as well.
        text += std::string("                          ") + hoststub::nameOf(call) + "\n";
    }
    return text;
}

void ScriptOption::apply()
{
    // Nobody reads the journal here; a host that runs for days must not grow it.
    hoststub::Journal::setEnabled(false);
    for (const Script& script : m_scripts)
    {
        if (script.call == HostCall::WaitForAllServices)
        {
            // The wait is answered per publisher, so the script brings one publisher along.
            const std::string publisher = "servicehost-publisher";
            hoststub::Scenario::setRecords({publisher});
            // The same publisher name goes into both calls, which ties the answer to the record.
            // The wait gives only yes or no: 0 becomes false, while 1, 5 and -1 become true. The
            // line reported below still shows the number as given.
            hoststub::Scenario::setWaitForAllServices(publisher, script.value != 0);
        }
        else
        {
            hoststub::Scenario::setResult(script.call, script.value);
        }
        report(std::string("scripted ") + hoststub::nameOf(script.call) + " = " +
               std::to_string(script.value));
    }
}

} // namespace servicehost
