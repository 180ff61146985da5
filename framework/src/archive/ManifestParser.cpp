/*
 * Turns a manifest's JSON text into an AnyMap. ParseManifest gives sax_parse a builder whose
 * handlers are called in document order, and a handler that returns false stops the parse. Each
 * open object or array is a frame on a stack; scalars and closed containers go through Add into
 * the top frame, and the outermost object becomes the root. A failure leaves its text in `error`,
 * which ParseManifest throws as a ManifestError.
 */
#include "archive/ManifestParser.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace cppmicroservices::archive
{

namespace
{

// Builds the Any tree straight from parser events: no intermediate DOM, and the nesting depth
// is checked before it can grow.
class ManifestBuilder
{
public:
    using json = nlohmann::json;

    // A null leaves no trace: its key is not stored, and [1,null,2] yields two elements.
    bool null() { return Skip(); }
    bool boolean(bool value) { return Add(Any(value)); }

    bool number_integer(json::number_integer_t value)
    {
        if (value < INT_MIN || value > INT_MAX)
        {
            return Skip();
        }
        return Add(Any(static_cast<int>(value)));
    }

    bool number_unsigned(json::number_unsigned_t value)
    {
        // Integers without a minus sign arrive here: 2147483647 is kept, 2147483648 is silently
        // skipped.
        if (value > static_cast<json::number_unsigned_t>(INT_MAX))
        {
            return Skip();
        }
        return Add(Any(static_cast<int>(value)));
    }

    bool number_float(json::number_float_t value, json::string_t const& text)
    {
        // An integer too long for 64 bits arrives here; it is out of int range all the same.
        if (text.find_first_of(".eE") == json::string_t::npos)
        {
            return Skip();
        }
        // A number written with a point or exponent stays a double even when whole, so 1e3 is
        // 1000.0.
        return Add(Any(static_cast<double>(value)));
    }

    bool string(json::string_t& value)
    {
        // Drops a single leading '%' from values, not keys: "%name" becomes "name" and "%%a"
        // becomes "%a".
        if (!value.empty() && value.front() == '%')
        {
            value.erase(0, 1);
        }
        return Add(Any(std::move(value)));
    }

    bool binary(json::binary_t&)
    {
        error = "binary values are not JSON";
        return false;
    }

    bool start_object(std::size_t)
    {
        if (!Enter(true))
        {
            return false;
        }
        stack.push_back(Frame{true, AnyMap(any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS), {}, {}});
        return true;
    }

    bool key(json::string_t& name)
    {
        // The key waits in its object's frame until the value is complete. A nested container
        // pushes its own frame on top, so the key is still there when that container closes.
        stack.back().key = std::move(name);
        return true;
    }

    bool end_object()
    {
        // The map must be moved out before pop_back destroys its frame. If no frame remains, this
        // was the outermost object.
        AnyMap map(std::move(stack.back().map));
        stack.pop_back();
        if (stack.empty())
        {
            root = std::move(map);
            return true;
        }
        return Add(Any(std::move(map)));
    }

    bool start_array(std::size_t)
    {
        if (!Enter(false))
        {
            return false;
        }
        stack.push_back(Frame{false, AnyMap(any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS), {}, {}});
        return true;
    }

    bool end_array()
    {
        Any value(std::move(stack.back().array));
        stack.pop_back();
        // An enclosing frame is certain to exist here, since Enter refuses an array at the root.
        return Add(std::move(value));
    }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& e)
    {
        error = e.what();
        return false;
    }

    std::string error;
    AnyMap root{any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS};

private:
    // `isObject` decides whether `map` with `key` or `array` is filled; the other stays empty.
    struct Frame
    {
        bool isObject;
        AnyMap map;
        std::vector<Any> array;
        std::string key;
    };

    bool Enter(bool isObject)
    {
        if (stack.empty() && !isObject)
        {
            return RootIsNotAnObject();
        }
        // Checked before the push, so exactly MaxManifestDepth containers may be open and the next
        // one is refused.
        if (stack.size() >= static_cast<std::size_t>(MaxManifestDepth))
        {
            error = "objects and arrays are nested deeper than " +
                    std::to_string(MaxManifestDepth) + " levels";
            return false;
        }
        return true;
    }

    bool RootIsNotAnObject()
    {
        error = "The Json root element must be an object.";
        return false;
    }

    bool Add(Any value)
    {
        // No open container means a bare scalar at the root, such as the text 42.
        if (stack.empty())
        {
            return RootIsNotAnObject();
        }
        Frame& top = stack.back();
        if (top.isObject)
        {
            // A key given again, also in another case, keeps its first value, as in the library.
            top.map.emplace(std::move(top.key), std::move(value));
        }
        else
        {
            top.array.push_back(std::move(value));
        }
        return true;
    }

    // A value that maps to nothing (null, an integer outside int).
    bool Skip() { return stack.empty() ? RootIsNotAnObject() : true; }

    std::vector<Frame> stack;
};

} // namespace

AnyMap ParseManifest(std::string const& json)
{
    ManifestBuilder builder;
    bool const ok = nlohmann::json::sax_parse(json, &builder);
    if (!ok || !builder.error.empty())
    {
        throw ManifestError(builder.error.empty() ? std::string("invalid JSON") : builder.error);
    }
    // A member of a local is not moved implicitly on return, so without std::move the whole tree
    // would be copied.
    return std::move(builder.root);
}

} // namespace cppmicroservices::archive
