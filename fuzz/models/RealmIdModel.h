#pragma once

// An independent reading of the "--realm-id" rules, kept apart from the component so that the
// fuzzer can hold the two against each other. It knows nothing of Boost.Program_options: it
// walks the argument list the way the rules describe it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velafuzz
{

enum class RealmIdError
{
    None,         // a realm name was read
    Missing,      // no "--realm-id" at all
    Multiple,     // "--realm-id" more than once
    MissingValue, // "--realm-id" as the last element
    EmptyValue,   // "--name=" with nothing after "=", for any name
    Other,        // anything else the library might throw: never expected
};

inline const char* toString(RealmIdError error)
{
    switch (error)
    {
    case RealmIdError::None:
        return "none";
    case RealmIdError::Missing:
        return "missing";
    case RealmIdError::Multiple:
        return "multiple";
    case RealmIdError::MissingValue:
        return "missing value";
    case RealmIdError::EmptyValue:
        return "empty value after '='";
    case RealmIdError::Other:
        return "other";
    }
    return "?";
}

struct RealmIdOutcome
{
    RealmIdError error = RealmIdError::None;
    std::string realm; // meaningful only when error is None
};

// "--name=" (any name, the empty one too) with nothing after the first "=".
inline bool isEmptyAdjacent(const std::string& token)
{
    return token.size() >= 3 && token[0] == '-' && token[1] == '-' &&
           token.find('=') == token.size() - 1;
}

// Parsing errors come first, in list order; the count of occurrences is judged once the whole
// list has been read, and absence last.
inline RealmIdOutcome modelRealmId(const std::vector<std::string>& args)
{
    static const std::string optionName = "realm-id";
    std::size_t occurrences = 0;
    std::string first;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& token = args[i];
        if (token == "--")
        {
            break; // everything after is a plain token, and plain tokens are dropped
        }
        if (token.size() < 3 || token[0] != '-' || token[1] != '-')
        {
            continue; // not a long option: program name, stray words, "-x", "/x"
        }
        const std::size_t equals = token.find('=');
        if (equals != std::string::npos)
        {
            const std::string name = token.substr(2, equals - 2);
            const std::string value = token.substr(equals + 1);
            if (value.empty())
            {
                return {RealmIdError::EmptyValue, {}};
            }
            if (name == optionName && occurrences++ == 0)
            {
                first = value;
            }
            continue;
        }
        if (token.compare(2, std::string::npos, optionName) != 0)
        {
            continue; // an unregistered long option takes no value from the next element
        }
        if (i + 1 == args.size())
        {
            return {RealmIdError::MissingValue, {}};
        }
        // The next element is the value, whatever it looks like, with one exception: an
        // element "--name=" is an error wherever it stands before a lone "--", so also here.
        if (isEmptyAdjacent(args[i + 1]))
        {
            return {RealmIdError::EmptyValue, {}};
        }
        ++i;
        if (occurrences++ == 0)
        {
            first = args[i];
        }
    }
    if (occurrences > 1)
    {
        return {RealmIdError::Multiple, {}};
    }
    if (occurrences == 0)
    {
        return {RealmIdError::Missing, {}};
    }
    return {RealmIdError::None, first};
}

// The fuzzer's bytes as an argument list: elements are separated by 0x00, so an element can
// hold any other byte (new lines, '=', bytes outside ASCII). No bytes give an empty list.
inline std::vector<std::string> splitArguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    if (size == 0)
    {
        return args;
    }
    std::string current;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            args.push_back(current);
            current.clear();
        }
        else
        {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    return args;
}

} // namespace velafuzz
