#pragma once

// Runs the component's parseRealmId on one input and holds its outcome against the model.
// Shared by the fuzz target and the regression test, so that a found input replays exactly.

#include "RealmOption.h"
#include "models/RealmIdModel.h"

#include <boost/program_options/errors.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace velafuzz
{

// The library's what() is never called on its own errors: Boost 1.74 fills placeholders such
// as "%canonical_option%" in a loop that never ends when the option's name holds the
// placeholder itself (the element "--%canonical_option%="). The type and kind say enough.
inline RealmIdOutcome libraryRealmId(const std::vector<std::string>& args, std::string& what)
{
    namespace po = boost::program_options;
    try
    {
        return {RealmIdError::None, nexa::rcf::vela::parseRealmId(args)};
    }
    catch (const po::required_option&)
    {
        what = "required_option";
        return {RealmIdError::Missing, {}};
    }
    catch (const po::multiple_occurrences&)
    {
        what = "multiple_occurrences";
        return {RealmIdError::Multiple, {}};
    }
    catch (const po::invalid_command_line_syntax& e)
    {
        what = "invalid_command_line_syntax kind " + std::to_string(static_cast<int>(e.kind()));
        switch (e.kind())
        {
        case po::invalid_syntax::missing_parameter:
            return {RealmIdError::MissingValue, {}};
        case po::invalid_syntax::empty_adjacent_parameter:
            return {RealmIdError::EmptyValue, {}};
        default:
            return {RealmIdError::Other, {}};
        }
    }
    catch (const po::error& e)
    {
        what = typeid(e).name();
        return {RealmIdError::Other, {}};
    }
    catch (const std::exception& e)
    {
        what = typeid(e).name() + std::string(": ") + e.what();
        return {RealmIdError::Other, {}};
    }
}

inline std::string quote(const std::vector<std::string>& args)
{
    std::ostringstream out;
    out << "{";
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        out << (i ? ", " : "") << '"';
        for (unsigned char c : args[i])
        {
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            {
                out << c;
            }
            else
            {
                out << "\\x"
                    << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            }
        }
        out << '"';
    }
    out << "}";
    return out.str();
}

// Empty when the library and the model agree; otherwise what differs.
inline std::string checkRealmId(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args = splitArguments(data, size);
    const RealmIdOutcome expected = modelRealmId(args);
    std::string what;
    const RealmIdOutcome actual = libraryRealmId(args, what);
    if (expected.error == actual.error &&
        (expected.error != RealmIdError::None || expected.realm == actual.realm))
    {
        return {};
    }
    std::ostringstream out;
    out << "parseRealmId" << quote(args) << ": model says " << toString(expected.error);
    if (expected.error == RealmIdError::None)
    {
        out << " " << quote({expected.realm});
    }
    out << ", library says " << toString(actual.error);
    if (actual.error == RealmIdError::None)
    {
        out << " " << quote({actual.realm});
    }
    else
    {
        out << " (" << what << ")";
    }
    return out.str();
}

} // namespace velafuzz
