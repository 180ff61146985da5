/*
 * Reads the host's own options from the full argument list and builds the help text.
 * parseHostOptions walks the list by index and lends that index to takeValue or to the extension,
 * which may move it over a value. checkArgumentListSize needs only the raw argv, so it can run
 * before the arguments are copied into strings. Wrong use ends in a UsageError, while an element
 * that nobody takes passes without a word.
 */
#include "HostOptions.h"

#include "HostExtension.h"

#include <cstring>
#include <optional>

namespace servicehost
{

std::optional<std::string> takeValue(const std::vector<std::string>& args, std::size_t& i,
                                     const std::string& name)
{
    const std::string& arg = args[i];
    const std::string flag = "--" + name;
    if (arg == flag)
    {
        if (i + 1 >= args.size())
        {
            // Only a missing element is an error: "--bundle --help" takes "--help" as the path.
            throw UsageError("option " + flag + " needs a value");
        }
        // The caller's loop adds one more, so the value is not read as an option itself: with
        // "--bundle" at 3, i becomes 4 and the scan goes on at 5.
        ++i;
        return args[i];
    }
    // The '=' is part of the comparison, so "--bundles=x" is not taken for "--bundle". That flag
    // has 8 characters, so the value starts at index 9; "--bundle=" gives an empty string, not
    // nullopt.
    if (arg.compare(0, flag.size() + 1, flag + "=") == 0)
    {
        return arg.substr(flag.size() + 1);
    }
    return std::nullopt;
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
        // The terminating nulls are not counted. The check above limits this loop to kMaxArguments
        // strings.
        bytes += std::strlen(argv[i]);
    }
    if (bytes > kMaxArgumentBytes)
    {
        throw UsageError("the argument list holds " + std::to_string(bytes) +
                         " bytes; the host takes at most " + std::to_string(kMaxArgumentBytes));
    }
}

HostOptions parseHostOptions(const std::vector<std::string>& args, HostExtension* extension)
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
            // The scan goes on, so a wrong option after --help still throws.
            options.help = true;
        }
        else if (auto bundle = takeValue(args, i, "bundle"))
        {
            if (bundleGiven)
            {
                throw UsageError("option --bundle given more than once");
            }
            // An empty bundlePath stands for "not given", so "--bundle=" must not be stored as if
            // it were a path.
            if (bundle->empty())
            {
                throw UsageError("option --bundle: the path is empty");
            }
            bundleGiven = true;
            options.bundlePath = *bundle;
        }
        else if (extension != nullptr)
        {
            // What the extension does not take is left to run, like every other element.
            extension->takeOption(args, i);
        }
    }
    return options;
}

std::string usageText(const std::string& program, const HostExtension* extension)
{
    std::string text = "usage: " + program + " --realm-id NAME [--bundle PATH]";
    if (extension != nullptr)
    {
        text += " " + extension->synopsis();
    }
    text += "\n"
            "\n"
            "Runs the vela bundle as a service host until SIGINT, SIGTERM or SIGHUP.\n"
            "\n"
            "  --realm-id NAME       the realm to join (read by the bundle)\n"
            "  --bundle PATH         the module to load (default: libtxnexarcfvela.so\n"
            "                        of this build or installation)\n";
    if (extension != nullptr)
    {
        text += extension->help();
    }
    text += "  --help                this text\n"
            "\n"
            "Exit status: run's code (a negative code n gives 256 + n); 1 when run throws or the\n"
            "host cannot set up; 2 for a host option given wrongly or an argument list of more\n"
            "than 4096 elements or 1 MiB.\n";
    return text;
}

} // namespace servicehost
