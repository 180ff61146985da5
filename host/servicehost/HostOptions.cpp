#include "HostOptions.h"

#include "QuotedInput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace servicehost
{

namespace
{

// The value of a long option given as "--name=value" or "--name value"; nullopt when `args[i]`
// is not that option. Advances `i` past a value taken from the next element.
std::optional<std::string> takeValue(const std::vector<std::string>& args, std::size_t& i,
                                     const std::string& name)
{
    const std::string& arg = args[i];
    const std::string flag = "--" + name;
    if (arg == flag)
    {
        if (i + 1 >= args.size())
        {
            throw UsageError("option " + flag + " needs a value");
        }
        ++i;
        return args[i];
    }
    if (arg.compare(0, flag.size() + 1, flag + "=") == 0)
    {
        return arg.substr(flag.size() + 1);
    }
    return std::nullopt;
}

int parseInt(const std::string& text, const std::string& whole)
{
    if (text.empty())
    {
        throw UsageError("option --script " + velasupport::quoted(whole) + ": the value is empty");
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
    {
        throw UsageError("option --script " + velasupport::quoted(whole) + ": " +
                         velasupport::quoted(text) + " is not an integer");
    }
    return static_cast<int>(value);
}

ScriptedResult parseScript(const std::string& text)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
    {
        throw UsageError("option --script " + velasupport::quoted(text) + ": expected CALL=VALUE");
    }
    const std::string name = text.substr(0, equals);
    const auto& calls = scriptableCalls();
    const auto call = hoststub::hostCallNamed(name);
    if (!call || std::find(calls.begin(), calls.end(), *call) == calls.end())
    {
        std::string known;
        for (const auto scriptable : calls)
        {
            known += (known.empty() ? "" : ", ") + std::string(hoststub::nameOf(scriptable));
        }
        throw UsageError("option --script: no scriptable call " + velasupport::quoted(name) +
                         " (known: " + known + ")");
    }
    return ScriptedResult{*call, parseInt(text.substr(equals + 1), text)};
}

} // namespace

const std::vector<hoststub::HostCall>& scriptableCalls()
{
    using hoststub::HostCall;
    // Not the conflict check: the host keeps the real one, which no script answers.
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

void checkArgumentListSize(int argc, const char* const* argv)
{
    const auto count = static_cast<std::size_t>(argc);
    if (count > kMaxArguments)
    {
        throw UsageError("the argument list has " + std::to_string(count) +
                         " elements; the host takes at most " + std::to_string(kMaxArguments));
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        bytes += std::strlen(argv[i]);
    }
    if (bytes > kMaxArgumentBytes)
    {
        throw UsageError("the argument list holds " + std::to_string(bytes) +
                         " bytes; the host takes at most " + std::to_string(kMaxArgumentBytes));
    }
}

HostOptions parseHostOptions(const std::vector<std::string>& args)
{
    HostOptions options;
    bool bundleGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--")
        {
            break;
        }
        if (args[i] == "--help")
        {
            options.help = true;
        }
        else if (auto bundle = takeValue(args, i, "bundle"))
        {
            if (bundleGiven)
            {
                throw UsageError("option --bundle given more than once");
            }
            if (bundle->empty())
            {
                throw UsageError("option --bundle: the path is empty");
            }
            bundleGiven = true;
            options.bundlePath = *bundle;
        }
        else if (auto script = takeValue(args, i, "script"))
        {
            options.scripts.push_back(parseScript(*script));
        }
    }
    return options;
}

std::string usageText(const std::string& program)
{
    std::string text = "usage: " + program +
                       " --realm-id NAME [--bundle PATH] [--script CALL=VALUE]...\n"
                       "\n"
                       "Runs the vela bundle as a service host until SIGINT, SIGTERM or SIGHUP.\n"
                       "\n"
                       "  --realm-id NAME       the realm to join (read by the bundle)\n"
                       "  --bundle PATH         the module to load (default: libtxnexarcfvela.so\n"
                       "                        of this build or installation)\n"
                       "  --script CALL=VALUE   the result the common library gives for CALL;\n"
                       "                        repeatable. CALL is one of:\n";
    for (const auto call : scriptableCalls())
    {
        text += std::string("                          ") + hoststub::nameOf(call) + "\n";
    }
    text += "  --help                this text\n"
            "\n"
            "Exit status: run's code (a negative code n gives 256 + n); 1 when run throws or the\n"
            "host cannot set up; 2 for a host option given wrongly or an argument list of more\n"
            "than 4096 elements or 1 MiB.\n";
    return text;
}

} // namespace servicehost
