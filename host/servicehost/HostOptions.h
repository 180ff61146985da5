#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace servicehost
{

// The options that belong to the host itself. They are long options, which the component's
// realm option ignores, so the host can hand its whole argument list to run unchanged.
struct HostOptions
{
    std::string bundlePath; // empty: the module beside the executable
    bool help = false;
};

// A host option given wrongly; the message names the option and the fault.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The longest argument list the host takes: at most kMaxArguments elements (argv[0] included)
// and kMaxArgumentBytes of text in all. Far beyond any real use; the realm option's parser takes
// time that grows with the square of the list, and a stop request must not wait for it.
constexpr std::size_t kMaxArguments = 4096;
constexpr std::size_t kMaxArgumentBytes = 1024 * 1024;

// Throws UsageError, naming the limit, for a list longer than that. Looks at argv in place, so
// that nothing is copied first.
void checkArgumentListSize(int argc, const char* const* argv);

class HostExtension;

// The value of the long option `name` at args[i], given as "--name=value" or "--name value";
// nullopt when args[i] is not that option. Advances i past a value taken from the next element;
// throws UsageError when the next element is missing.
std::optional<std::string> takeValue(const std::vector<std::string>& args, std::size_t& i,
                                     const std::string& name);

// Picks the host's own options out of the whole argument list (argv[0] first), and those of
// `extension` if one is given, and leaves every other element alone. "--bundle PATH" and
// "--bundle=PATH" are both accepted; scanning stops at "--", as the realm option's parser does.
HostOptions parseHostOptions(const std::vector<std::string>& args, HostExtension* extension);

std::string usageText(const std::string& program, const HostExtension* extension);

} // namespace servicehost
