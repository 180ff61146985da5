#pragma once

#include "QuotedInput.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velasupport
{

// A command-line option: "-x" and "--long", either spelling optional. A flag takes no value; a
// single one takes one value, once; a list takes one or more values, the words after it up to
// the next option, and may be given again to add more.
struct OptionDeclaration
{
    enum class Kind
    {
        Flag,
        Single,
        List
    };

    char shortName = 0;
    std::string longName;
    Kind kind = Kind::Flag;
};

class OptionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The options found, under their long names (or "-x" for one with no long name).
struct ParsedOptions
{
    std::set<std::string> flags;
    std::map<std::string, std::vector<std::string>> values;

    bool has(const std::string& name) const
    {
        return flags.count(name) != 0 || values.count(name) != 0;
    }

    const std::vector<std::string>& list(const std::string& name) const
    {
        static const std::vector<std::string> none;
        const auto it = values.find(name);
        return it == values.end() ? none : it->second;
    }

    const std::string* single(const std::string& name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second.front();
    }
};

namespace detail
{

inline bool looksLikeOption(const std::string& word)
{
    return word.size() > 1 && word[0] == '-';
}

inline std::string displayName(const OptionDeclaration& option)
{
    return option.longName.empty() ? std::string("-") + option.shortName : "--" + option.longName;
}

// Records the values of one option: `attached` (after "=" or in a cluster "-ofile") or the
// words that follow it from `index`, which moves past what was taken.
inline void takeValues(const OptionDeclaration& option, const std::string* attached, int argc,
                       char** argv, int& index, ParsedOptions& parsed)
{
    const std::string name = displayName(option);
    const std::string key = option.longName.empty() ? name : option.longName;
    std::vector<std::string> taken;
    if (attached != nullptr)
    {
        taken.push_back(*attached);
    }
    while ((taken.empty() || option.kind == OptionDeclaration::Kind::List) && index + 1 < argc &&
           !looksLikeOption(argv[index + 1]))
    {
        taken.emplace_back(argv[++index]);
    }
    if (taken.empty())
    {
        throw OptionError(name + " needs a value");
    }
    if (option.kind == OptionDeclaration::Kind::Single && parsed.values.count(key) != 0)
    {
        throw OptionError(name + " given more than once");
    }
    std::vector<std::string>& values = parsed.values[key];
    values.insert(values.end(), taken.begin(), taken.end());
}

inline void takeFlag(const OptionDeclaration& option, ParsedOptions& parsed)
{
    parsed.flags.insert(option.longName.empty() ? displayName(option) : option.longName);
}

} // namespace detail

// Parses argv[first..argc) against `specs`: "--name value", "--name=value", "-x value", "-xvalue"
// and clusters of short flags ("-Vo file"). Throws OptionError naming the word at fault: an
// unknown option, a word that belongs to no option, a missing value, a single value given twice.
inline ParsedOptions parseOptions(int argc, char** argv, int first,
                                  const std::vector<OptionDeclaration>& specs)
{
    ParsedOptions parsed;
    for (int index = first; index < argc; ++index)
    {
        const std::string word = argv[index];
        if (!detail::looksLikeOption(word) || word == "--")
        {
            throw OptionError("unexpected argument " + velasupport::quoted(word));
        }
        if (word.rfind("--", 0) == 0)
        {
            const std::size_t equals = word.find('=');
            const std::string name =
                word.substr(2, equals == std::string::npos ? equals : equals - 2);
            const OptionDeclaration* option = nullptr;
            for (const OptionDeclaration& candidate : specs)
            {
                option = candidate.longName == name ? &candidate : option;
            }
            if (option == nullptr || name.empty())
            {
                throw OptionError("unknown option " + velasupport::quoted(word));
            }
            if (option->kind == OptionDeclaration::Kind::Flag)
            {
                if (equals != std::string::npos)
                {
                    throw OptionError("--" + name + " takes no value");
                }
                detail::takeFlag(*option, parsed);
                continue;
            }
            const std::string attached =
                equals == std::string::npos ? std::string() : word.substr(equals + 1);
            detail::takeValues(*option, equals == std::string::npos ? nullptr : &attached, argc,
                               argv, index, parsed);
            continue;
        }
        for (std::size_t at = 1; at < word.size(); ++at)
        {
            const OptionDeclaration* option = nullptr;
            for (const OptionDeclaration& candidate : specs)
            {
                option = candidate.shortName == word[at] ? &candidate : option;
            }
            if (option == nullptr)
            {
                throw OptionError("unknown option " +
                                  velasupport::quoted(std::string("-") + word[at]) +
                                  (word.size() > 2 ? " in " + velasupport::quoted(word) : ""));
            }
            if (option->kind == OptionDeclaration::Kind::Flag)
            {
                detail::takeFlag(*option, parsed);
                continue;
            }
            const std::string attached = word.substr(at + 1);
            detail::takeValues(*option, attached.empty() ? nullptr : &attached, argc, argv, index,
                               parsed);
            break;
        }
    }
    return parsed;
}

} // namespace velasupport
