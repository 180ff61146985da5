/*
 * Parses each manifest strictly and copies its top-level keys into one object, picking out the
 * bundle's symbolic name on the way. The merge is shallow: a value is taken whole, and a top-level
 * key shared by two files is an error even if the values agree. The ordered JSON type keeps keys
 * as they were inserted, which makes the output follow the input.
 */
#include "ManifestMerge.h"

#include "QuotedInput.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace resourcecompiler
{

namespace
{

using Json = nlohmann::ordered_json;

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string parserMessage(const std::exception& error)
{
    const std::string what = error.what();
    const std::size_t tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

// Parses one manifest; a key given twice in one object is an error, as a silent choice of one
// of the two values would hide a mistake in the file.
Json parseManifest(const ManifestFile& file)
{
    // One set of keys for each object still open, the innermost last. So {"a":{"x":1},"b":{"x":2}}
    // passes, while {"a":1,"a":2} is caught.
    std::vector<std::set<std::string>> keysOfOpenObjects;
    std::string repeated;
    const Json::parser_callback_t watchKeys = [&](int, Json::parse_event_t event, Json& parsed)
    {
        switch (event)
        {
        case Json::parse_event_t::object_start:
            keysOfOpenObjects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            keysOfOpenObjects.pop_back();
            break;
        case Json::parse_event_t::key:
            // A key event occurs only inside an open object, so back() is valid. The insertion
            // fails for a key already seen, and only the first such key is kept for the message.
            if (!keysOfOpenObjects.back().insert(parsed.get<std::string>()).second &&
                repeated.empty())
            {
                repeated = parsed.get<std::string>();
            }
            break;
        default:
            break;
        }
        // True keeps the value in the result: the callback only watches. A repeat is reported
        // after parsing, so a syntax error takes precedence over it.
        return true;
    };
    Json manifest;
    try
    {
        manifest = Json::parse(file.text, watchKeys);
    }
    catch (const Json::parse_error& error)
    {
        throw ManifestError("JSON Parsing Error: " + file.path + ": " + parserMessage(error));
    }
    if (!repeated.empty())
    {
        throw ManifestError("JSON Parsing Error: " + file.path +
                            ": Duplicate key: " + velasupport::quoted(repeated));
    }
    if (!manifest.is_object())
    {
        throw ManifestError("JSON Parsing Error: " + file.path +
                            ": the manifest must be a JSON object, not " +
                            std::string(manifest.type_name()));
    }
    return manifest;
}

} // namespace

MergedManifest mergeManifests(const std::vector<ManifestFile>& files)
{
    Json merged = Json::object();
    MergedManifest result;
    for (const ManifestFile& file : files)
    {
        // The parsed object needs a name: items() only refers to it, and a temporary in the loop
        // header could be gone before the loop body runs.
        const Json manifest = parseManifest(file);
        for (const auto& [key, value] : manifest.items())
        {
            // Keys are compared exactly here, so two spellings of the symbolic name's key that
            // differ in case can both be merged; the first one met then supplies symbolicName.
            if (merged.contains(key))
            {
                throw ManifestError("JSON Parsing Error: Duplicate key: " +
                                    velasupport::quoted(key) + " found in " + file.path);
            }
            if (!result.symbolicName && lower(key) == "bundle.symbolic_name")
            {
                result.symbolicName = value;
            }
            merged[key] = value;
        }
    }
    result.text = merged.dump(4) + "\n";
    return result;
}

} // namespace resourcecompiler
