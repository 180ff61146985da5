#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace servicehost
{

// Host options that a build of the host adds to its own: the demo build's --script. The
// installed host has none.
class HostExtension
{
public:
    virtual ~HostExtension() = default;

    // Takes the option at args[i] if it is one of this extension's, advancing i past a value it
    // takes from the next element; false when it is not. Throws UsageError for one given wrongly.
    virtual bool takeOption(const std::vector<std::string>& args, std::size_t& i) = 0;
    // The options' part of the usage line ("[--script CALL=VALUE]...") and their help lines.
    virtual std::string synopsis() const = 0;
    virtual std::string help() const = 0;
    // Called once, before anything is started.
    virtual void apply() = 0;
};

} // namespace servicehost
