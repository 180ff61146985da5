/*
 * Stores one value of arbitrary copyable type behind a pointer to a type-erased base, and gives it
 * back when asked for by its exact type. A constructor wraps the value in a Holder for its static
 * type; the casts and comparisons check the stored typeid before they downcast to that Holder.
 * Rendering goes the other way: ToString, ToJSON and ToCPP reach the Holder through virtual calls,
 * and the Holder calls the any_value_to_* overload chosen at compile time for its type. Containers
 * pass through the shared writers in detail, which call those overloads again for each element, so
 * nesting works to any depth.
 */
#ifndef CPPMICROSERVICES_ANY_H
#define CPPMICROSERVICES_ANY_H

#include "cppmicroservices/GlobalConfig.h"
#include "cppmicroservices/detail/Demangle.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace cppmicroservices
{

// The overloads below take an Any by reference, so the name has to be known before the class is
// defined.
class Any;

// ---------------------------------------------------------------------------------------------
// Rendering of held values. Every type stored in an Any must either stream with operator<< or
// have overloads of these functions (found by ordinary or argument-dependent lookup).
//
// any_value_to_string: the plain text of ToString (bool as 1/0, strings raw, sequences
// "[a,b]", maps "{k : v, k2 : v2}", floating point with 12 significant digits).
// any_value_to_json / any_value_to_cpp: JSON and C++-literal text; `increment` is the
// indentation step (0 = all on one line), `indent` the depth at which the value's own entries
// start. A container writes each entry after a line break to `indent`, renders the entry's value
// at indent + increment and closes after a line break to indent - increment.
// ---------------------------------------------------------------------------------------------

template <class T>
std::ostream& any_value_to_string(std::ostream& o, T const& value);
// For an argument of exactly this type a non-template overload beats the generic template, so
// strings and Anys get their own treatment while other types stay with the templates.
US_Framework_EXPORT std::ostream& any_value_to_string(std::ostream& o, std::string const& value);
US_Framework_EXPORT std::ostream& any_value_to_string(std::ostream& o, Any const& value);
template <class R, class... A>
std::ostream& any_value_to_string(std::ostream& o, std::function<R(A...)> const& value);
// The container overloads are declared ahead of the detail writers on purpose. For an element such
// as std::vector<int>, argument-dependent lookup searches only namespace std, so a writer finds
// these functions only if they are already declared where the writer is defined.
template <class E>
std::ostream& any_value_to_string(std::ostream& o, std::vector<E> const& value);
template <class E>
std::ostream& any_value_to_string(std::ostream& o, std::list<E> const& value);
template <class E>
std::ostream& any_value_to_string(std::ostream& o, std::set<E> const& value);
template <class K, class V>
std::ostream& any_value_to_string(std::ostream& o, std::map<K, V> const& value);

// Default arguments stand on these declarations alone; the definitions further down must not
// repeat them, or the code no longer compiles.
template <class T>
std::ostream& any_value_to_json(std::ostream& o, T const& value, std::uint8_t increment = 0,
                                std::int32_t indent = 0);
// Taken for a real bool only. An int matches the generic template exactly, which ranks above a
// conversion to bool, so numbers do not end up here.
US_Framework_EXPORT std::ostream&
any_value_to_json(std::ostream& o, bool value, std::uint8_t increment = 0, std::int32_t indent = 0);
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& o, std::string const& value,
                                                    std::uint8_t increment = 0,
                                                    std::int32_t indent = 0);
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& o, Any const& value,
                                                    std::uint8_t increment = 0,
                                                    std::int32_t indent = 0);
template <class R, class... A>
std::ostream& any_value_to_json(std::ostream& o, std::function<R(A...)> const& value,
                                std::uint8_t increment = 0, std::int32_t indent = 0);
template <class E>
std::ostream& any_value_to_json(std::ostream& o, std::vector<E> const& value,
                                std::uint8_t increment = 0, std::int32_t indent = 0);
template <class E>
std::ostream& any_value_to_json(std::ostream& o, std::list<E> const& value,
                                std::uint8_t increment = 0, std::int32_t indent = 0);
template <class E>
std::ostream& any_value_to_json(std::ostream& o, std::set<E> const& value,
                                std::uint8_t increment = 0, std::int32_t indent = 0);
template <class K, class V>
std::ostream& any_value_to_json(std::ostream& o, std::map<K, V> const& value,
                                std::uint8_t increment = 0, std::int32_t indent = 0);

template <class T>
std::ostream& any_value_to_cpp(std::ostream& o, T const& value, std::uint8_t increment = 0,
                               std::int32_t indent = 0);
US_Framework_EXPORT std::ostream&
any_value_to_cpp(std::ostream& o, bool value, std::uint8_t increment = 0, std::int32_t indent = 0);
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& o, std::string const& value,
                                                   std::uint8_t increment = 0,
                                                   std::int32_t indent = 0);
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& o, Any const& value,
                                                   std::uint8_t increment = 0,
                                                   std::int32_t indent = 0);
template <class R, class... A>
std::ostream& any_value_to_cpp(std::ostream& o, std::function<R(A...)> const& value,
                               std::uint8_t increment = 0, std::int32_t indent = 0);
template <class E>
std::ostream& any_value_to_cpp(std::ostream& o, std::vector<E> const& value,
                               std::uint8_t increment = 0, std::int32_t indent = 0);
template <class E>
std::ostream& any_value_to_cpp(std::ostream& o, std::list<E> const& value,
                               std::uint8_t increment = 0, std::int32_t indent = 0);
template <class E>
std::ostream& any_value_to_cpp(std::ostream& o, std::set<E> const& value,
                               std::uint8_t increment = 0, std::int32_t indent = 0);
template <class K, class V>
std::ostream& any_value_to_cpp(std::ostream& o, std::map<K, V> const& value,
                               std::uint8_t increment = 0, std::int32_t indent = 0);

namespace detail
{
// Writes `text` as a quoted JSON string literal.
US_Framework_EXPORT void WriteJsonString(std::ostream& o, std::string const& text);
// A line break plus `indent` spaces; nothing at all when `increment` is 0 (one-line output).
US_Framework_EXPORT void WriteJsonNewline(std::ostream& o, std::uint8_t increment,
                                          std::int32_t indent);
// A floating point value with the precision used throughout (12 significant digits).
US_Framework_EXPORT void WriteFloating(std::ostream& o, long double value);

// The elements 1, 2, 3 give "[1,2,3]" and an empty range gives "[]". Nested containers come out
// the same way because each element goes back through any_value_to_string.
template <class Iterator>
std::ostream& WriteSequenceString(std::ostream& o, Iterator first, Iterator last)
{
    o << '[';
    for (Iterator it = first; it != last; ++it)
    {
        // The first element is recognised by comparing iterators, which needs a range that can be
        // walked more than once, as the standard containers provide.
        if (it != first)
        {
            o << ',';
        }
        any_value_to_string(o, *it);
    }
    return o << ']';
}

// Entries a=1 and b=2 give "{a : 1, b : 2}"; an empty map gives "{}".
template <class Iterator>
std::ostream& WriteMapString(std::ostream& o, Iterator first, Iterator last)
{
    o << '{';
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
        {
            o << ", ";
        }
        any_value_to_string(o, it->first);
        o << " : ";
        any_value_to_string(o, it->second);
    }
    return o << '}';
}

// The layout of every JSON and C++ container: `open`, then each item after a line break to
// `itemIndent` (`separator` before all but the first), then a line break to `closeIndent` and
// `close`; only `open` and `close` when there is no item.
template <class Iterator, class WriteItem>
std::ostream& WriteBlock(std::ostream& o, Iterator first, Iterator last, char const* open,
                         char const* separator, char const* close, std::uint8_t increment,
                         std::int32_t itemIndent, std::int32_t closeIndent,
                         WriteItem const& writeItem)
{
    o << open;
    // Leaving early keeps an empty container as "[]" or "{}" even in indented output; the code
    // after the loop would put a line break between the two brackets.
    if (first == last)
    {
        return o << close;
    }
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
        {
            // The separator goes before the line break, so in indented output the comma ends the
            // previous line instead of starting the next one.
            o << separator;
        }
        WriteJsonNewline(o, increment, itemIndent);
        writeItem(*it);
    }
    WriteJsonNewline(o, increment, closeIndent);
    return o << close;
}

// With increment 4 and indent 4, the elements of {1,2} stand at column 4 and the closing bracket
// at column 0; a nested sequence gets indent 8, so its own elements stand at 8 and its bracket at
// 4. With increment 0 the result is "[1,2]". The subtraction is done in int, so an indent smaller
// than the increment gives a negative closing indent.
template <class Iterator>
std::ostream& WriteSequenceJson(std::ostream& o, Iterator first, Iterator last,
                                std::uint8_t increment, std::int32_t indent)
{
    return WriteBlock(o, first, last, "[", ",", "]", increment, indent, indent - increment,
                      [&](auto const& element)
                      { any_value_to_json(o, element, increment, indent + increment); });
}

// Values that are not Any are written as plain text (a string unquoted), as the library does.
template <class Iterator>
std::ostream& WriteMapJson(std::ostream& o, Iterator first, Iterator last, std::uint8_t increment,
                           std::int32_t indent)
{
    // With increment 0, the entries a=1 and b=2 give {"a" : 1, "b" : 2}.
    return WriteBlock(o, first, last, "{", ", ", "}", increment, indent, indent - increment,
                      [&](auto const& entry)
                      {
                          // Keys are quoted as they stand, not escaped.
                          o << '"';
                          // Going through the plain text form lets keys of other types work too:
                          // the int key 7 is written as "7".
                          any_value_to_string(o, entry.first);
                          o << "\" : ";
                          using Mapped = std::decay_t<decltype(entry.second)>;
                          // Decided at compile time from the map's value type, so one map never
                          // mixes the two forms.
                          if constexpr (std::is_same_v<Mapped, Any>)
                          {
                              any_value_to_json(o, entry.second, increment, indent + increment);
                          }
                          else
                          {
                              // The text form takes no indentation, so a std::vector<int> value
                              // stays on one line, as in [1,2], even when the map around it is
                              // indented.
                              any_value_to_string(o, entry.second);
                          }
                      });
}

// With increment 0, the elements 1 and 2 give "AnyVector {{1,2}}". The indentation follows the
// same steps as the JSON sequence.
template <class Iterator>
std::ostream& WriteSequenceCpp(std::ostream& o, Iterator first, Iterator last,
                               std::uint8_t increment, std::int32_t indent)
{
    return WriteBlock(
        o, first, last, "AnyVector {{", ",", "}}", increment, indent, indent - increment,
        [&](auto const& element) { any_value_to_cpp(o, element, increment, indent + increment); });
}

// `typeName` is the AnyMap kind the literal constructs; entries go at `itemIndent`, their values
// at `valueIndent`.
template <class Iterator>
std::ostream& WriteMapCpp(std::ostream& o, Iterator first, Iterator last, char const* typeName,
                          std::uint8_t increment, std::int32_t itemIndent, std::int32_t valueIndent,
                          std::int32_t closeIndent)
{
    // WriteBlock takes a character pointer, so the assembled text is kept in a local that outlives
    // the call.
    std::string const open = std::string("AnyMap { ") + typeName + ", {";
    return WriteBlock(o, first, last, open.c_str(), ", ", "}}", increment, itemIndent, closeIndent,
                      [&](auto const& entry)
                      {
                          // Each entry has its own braces, and the final "}}" closes first the
                          // entry list and then the AnyMap. A single entry a=1 in an ordered map
                          // gives AnyMap { ORDERED_MAP, {{"a" , 1}}}.
                          o << "{\"";
                          any_value_to_string(o, entry.first);
                          o << "\" , ";
                          any_value_to_cpp(o, entry.second, increment, valueIndent);
                          o << '}';
                      });
}
} // namespace detail

// Fallback for types without an overload of their own. The branch is resolved at compile time, so
// a non-floating type is not required to convert to long double.
template <class T>
std::ostream& any_value_to_string(std::ostream& o, T const& value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // A fresh stream prints six significant digits, so 1.0 / 3 would come out as 0.333333;
        // this path gives 0.333333333333.
        detail::WriteFloating(o, value);
    }
    else
    {
        o << value;
    }
    return o;
}

template <class R, class... A>
std::ostream& any_value_to_string(std::ostream& o, std::function<R(A...)> const&)
{
    // std::function has no stream operator, so without this overload an Any could not hold one.
    // The callable is not looked at: an empty function gives the same text.
    return o << "std::function";
}

template <class E>
std::ostream& any_value_to_string(std::ostream& o, std::vector<E> const& value)
{
    return detail::WriteSequenceString(o, value.begin(), value.end());
}

template <class E>
std::ostream& any_value_to_string(std::ostream& o, std::list<E> const& value)
{
    return detail::WriteSequenceString(o, value.begin(), value.end());
}

template <class E>
std::ostream& any_value_to_string(std::ostream& o, std::set<E> const& value)
{
    // A set is walked in its sort order, so inserting 3, 1, 2 gives "[1,2,3]" under the default
    // ordering.
    return detail::WriteSequenceString(o, value.begin(), value.end());
}

template <class K, class V>
std::ostream& any_value_to_string(std::ostream& o, std::map<K, V> const& value)
{
    return detail::WriteMapString(o, value.begin(), value.end());
}

// The two layout parameters are unnamed because a scalar has no entries to indent; they exist so
// that the containers can call every overload in the same way.
template <class T>
std::ostream& any_value_to_json(std::ostream& o, T const& value, std::uint8_t, std::int32_t)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        detail::WriteFloating(o, value);
    }
    else
    {
        o << value;
    }
    return o;
}

template <class R, class... A>
std::ostream& any_value_to_json(std::ostream& o, std::function<R(A...)> const&, std::uint8_t,
                                std::int32_t)
{
    // Quoted, unlike the plain text form, so that it stands as a JSON string inside an array or
    // object.
    return o << "\"std::function\"";
}

template <class E>
std::ostream& any_value_to_json(std::ostream& o, std::vector<E> const& value,
                                std::uint8_t increment, std::int32_t indent)
{
    return detail::WriteSequenceJson(o, value.begin(), value.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_json(std::ostream& o, std::list<E> const& value, std::uint8_t increment,
                                std::int32_t indent)
{
    return detail::WriteSequenceJson(o, value.begin(), value.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_json(std::ostream& o, std::set<E> const& value, std::uint8_t increment,
                                std::int32_t indent)
{
    // JSON has no set type, so a set becomes an array in sort order, with nothing to tell it from
    // a vector or list.
    return detail::WriteSequenceJson(o, value.begin(), value.end(), increment, indent);
}

template <class K, class V>
std::ostream& any_value_to_json(std::ostream& o, std::map<K, V> const& value,
                                std::uint8_t increment, std::int32_t indent)
{
    // Keys come out in the map's sort order, so equal maps give equal text.
    return detail::WriteMapJson(o, value.begin(), value.end(), increment, indent);
}

// Numbers and other streamable values as they stream.
template <class T>
std::ostream& any_value_to_cpp(std::ostream& o, T const& value, std::uint8_t, std::int32_t)
{
    return o << value;
}

template <class R, class... A>
std::ostream& any_value_to_cpp(std::ostream& o, std::function<R(A...)> const&, std::uint8_t,
                               std::int32_t)
{
    // Written as a string literal, because a callable cannot be expressed as source text. Code
    // built from this output gets that text in place of a function.
    return o << "\"std::function\"";
}

template <class E>
std::ostream& any_value_to_cpp(std::ostream& o, std::vector<E> const& value, std::uint8_t increment,
                               std::int32_t indent)
{
    // The element type is not recorded: vectors, lists and sets all turn into an AnyVector
    // literal.
    return detail::WriteSequenceCpp(o, value.begin(), value.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_cpp(std::ostream& o, std::list<E> const& value, std::uint8_t increment,
                               std::int32_t indent)
{
    return detail::WriteSequenceCpp(o, value.begin(), value.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_cpp(std::ostream& o, std::set<E> const& value, std::uint8_t increment,
                               std::int32_t indent)
{
    return detail::WriteSequenceCpp(o, value.begin(), value.end(), increment, indent);
}

// A std::map<K, Any> reads back as an ordered AnyMap; its entries stay at `indent`.
template <class K, class V>
std::ostream& any_value_to_cpp(std::ostream& o, std::map<K, V> const& value, std::uint8_t increment,
                               std::int32_t indent)
{
    // With increment 4 and indent 4, entries stand at column 4, values start their own entries at
    // 8 and the closing braces stand at 0. The kind's name is spelled as in any_map::map_type,
    // since it becomes part of the generated expression.
    return detail::WriteMapCpp(o, value.begin(), value.end(), "ORDERED_MAP", increment, indent,
                               indent + increment, indent - increment);
}

// ---------------------------------------------------------------------------------------------

class BadAnyCastException : public std::bad_cast
{
public:
    // An empty message is allowed and makes what() use its built-in text.
    BadAnyCastException(std::string msg = "") : _msg(std::move(msg)) {}

    // The returned pointer may refer to the stored message, so it is valid only as long as the
    // exception object is alive and unchanged.
    char const* what() const noexcept override
    {
        if (_msg.empty())
        {
            return "cppmicroservices::BadAnyCastException: "
                   "failed conversion using cppmicroservices::any_cast";
        }
        return _msg.c_str();
    }

private:
    std::string _msg;
};

namespace detail
{
// `function` is the name of the failing cast and is put in as given. An empty Any reports its
// source type as void, and a reference or const in the requested type does not show, because
// typeid ignores both at the top level.
inline std::string MakeBadAnyCastMessage(char const* function, std::type_info const& source,
                                         std::type_info const& target)
{
    return std::string("cppmicroservices::BadAnyCastException: ") + function +
           ": Failed to convert from cppmicroservices::Any type " + GetDemangledName(source) +
           " to target type " + GetDemangledName(target);
}

// Chosen when the specialization below drops out, that is, when two const T objects cannot be
// compared with == to something convertible to bool. The unnamed second parameter exists only to
// let that test remove the specialization.
template <class T, class = void>
struct HasEqualityOperator : std::false_type
{
};

// The comparison is only named inside decltype and never run, so a missing operator== selects the
// primary template and is not a compile error.
template <class T>
struct HasEqualityOperator<
    T, std::enable_if_t<std::is_convertible_v<
           decltype(std::declval<T const&>() == std::declval<T const&>()), bool>>> : std::true_type
{
};
} // namespace detail

// Owns at most one value on the heap; a null _content is the empty state. Copying an Any copies
// the value, while moving or swapping hands over the pointer, so the value itself stays where it
// is in memory.
class US_Framework_EXPORT Any
{
public:
    Any();

    // Implicit on purpose, so a plain value can be passed where an Any is expected. The static
    // type of the argument is what gets stored: 5 is held as int, not long, and a derived object
    // passed as a base reference is sliced to the base.
    template <class ValueType>
    Any(ValueType const& value) : _content(new Holder<ValueType>(value))
    {
    }

    // Takes over temporaries and moved objects. The rvalue condition matters because ValueType&&
    // also binds to lvalues, and the unconditional std::move would then empty the caller's object.
    // The Any condition keeps a const Any rvalue from being wrapped inside another Any. The type
    // must be copyable even when it is moved in, because Clone is compiled for it.
    template <class ValueType,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<ValueType>, Any> &&
                                       std::is_rvalue_reference_v<ValueType&&>>>
    Any(ValueType&& value) : _content(new Holder<std::decay_t<ValueType>>(std::move(value)))
    {
    }

    // Preferred over the template for an Any argument, so the held value is cloned and not nested
    // one level deeper. An empty source gives an empty copy.
    Any(Any const& other) : _content(other._content ? other._content->Clone() : nullptr) {}

    // The source is left empty, not holding a moved-from value.
    Any(Any&& other) noexcept : _content(std::move(other._content)) {}

    ~Any() = default;

    // Exchanges only the two pointers, so the held types may differ and no value is copied or
    // moved.
    Any& Swap(Any& rhs)
    {
        std::swap(_content, rhs._content);
        return *this;
    }

    template <class ValueType>
    Any& operator=(ValueType const& rhs)
    {
        // The new holder is built first and swapped in afterwards. If copying throws, the old
        // value is untouched, and assigning a reference to this Any's own value works, since the
        // old holder dies with the temporary after the copy is made.
        Any(rhs).Swap(*this);
        return *this;
    }

    // Has the same two conditions as the rvalue constructor, for the same reasons: lvalues must go
    // to the copying overload and Anys to the two overloads below.
    template <class ValueType,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<ValueType>, Any> &&
                                       std::is_rvalue_reference_v<ValueType&&>>>
    Any& operator=(ValueType&& rhs)
    {
        Any(std::move(rhs)).Swap(*this);
        return *this;
    }

    Any& operator=(Any const& rhs)
    {
        // Copying first also covers self-assignment and assignment from an Any nested inside the
        // value this one holds.
        Any(rhs).Swap(*this);
        return *this;
    }

    Any& operator=(Any&& rhs) noexcept
    {
        // Destroys the old value and leaves `rhs` empty. Moving an Any onto itself keeps its
        // value, because std::unique_ptr releases the source before it resets the target.
        _content = std::move(rhs._content);
        return *this;
    }

    // Equal only if this holds exactly a ValueType that compares equal; types without
    // operator== never compare equal.
    template <class ValueType>
    bool operator==(ValueType const& val) const
    {
        // A string literal deduces ValueType as a char array, a type that cannot match, so the
        // comparison is stopped at compile time when it would otherwise be false without notice.
        static_assert(!std::is_array_v<ValueType>,
                      "An Any never holds an array: compare with std::string(\"...\"), not a "
                      "string literal");
        // Types must match exactly: an Any holding the int 5 is not equal to 5L. An empty Any
        // reports void here and so fails this test too.
        if (Type() != typeid(ValueType))
        {
            return false;
        }
        if constexpr (detail::HasEqualityOperator<ValueType>::value)
        {
            // The cast is valid only because the typeid check above has established which Holder
            // this is.
            return static_cast<Holder<ValueType> const*>(_content.get())->_held == val;
        }
        else
        {
            return false;
        }
    }

    // Compares against the value held by `rhs`. Two empty Anys are equal here (the safe reading
    // of a case other implementations leave undefined).
    bool operator==(Any const& rhs) const
    {
        if (!rhs._content)
        {
            return !_content;
        }
        // Only the holder on the right knows its own type. It calls back with its typed value,
        // which lands in the template overload above and checks this side's type; an empty left
        // side therefore gives false.
        return rhs._content->IsEqualTo(*this);
    }

    template <class ValueType>
    bool operator!=(ValueType const& val) const
    {
        // For an Any argument this picks the Any overload of operator==. A held type without
        // operator== is unequal even to its own copy.
        return !operator==(val);
    }

    // Tells whether a value is present, not what it is: an Any holding an empty string is not
    // empty.
    bool Empty() const { return !_content; }

    // Throws std::logic_error("empty any") when empty, also for an empty Any nested inside.
    std::string ToString() const;
    // "" when empty; never throws for a held value.
    std::string ToStringNoExcept() const;

    // "null" when empty. Pretty printing is ToJSON(4, 4).
    std::string ToJSON(bool prettyPrint = false) const;
    // `indent` is the column of the outermost entries, so passing the same number for both puts
    // the outermost closing bracket at column 0.
    std::string ToJSON(std::uint8_t increment, std::int32_t indent) const;
    // A C++ expression that builds the value ("Any()" when empty). Pretty printing is ToCPP(4, 4).
    std::string ToCPP(bool prettyPrint = false) const;
    std::string ToCPP(std::uint8_t increment, std::int32_t indent) const;

    // Reporting void for the empty state lets the casts and comparisons reject an empty Any
    // through their ordinary type check, with no null test of their own.
    std::type_info const& Type() const { return _content ? _content->Type() : typeid(void); }

private:
    // The two mutable pointer casts need access to the holder; the const and reference forms are
    // built on them and need no friendship.
    template <class ValueType>
    friend ValueType* any_cast(Any*);
    template <class ValueType>
    friend ValueType* unsafe_any_cast(Any*);

    // The operations that depend on the held type, put behind virtual calls so that Any itself
    // needs no template parameter.
    class Placeholder
    {
    public:
        // Must be virtual, since _content deletes a Holder through a pointer to this base.
        virtual ~Placeholder() = default;
        virtual std::string ToString() const = 0;
        virtual std::string ToJSON(std::uint8_t increment, std::int32_t indent) const = 0;
        virtual std::string ToCPP(std::uint8_t increment, std::int32_t indent) const = 0;
        virtual std::type_info const& Type() const = 0;
        virtual std::unique_ptr<Placeholder> Clone() const = 0;
        // lhs == held value
        virtual bool IsEqualTo(Any const& lhs) const = 0;
    };

    // Its virtual functions are compiled for each type put into an Any, so a type that cannot be
    // rendered or copied fails to compile even if the program never renders or copies it.
    template <class ValueType>
    class Holder final : public Placeholder
    {
    public:
        explicit Holder(ValueType const& value) : _held(value) {}
        explicit Holder(ValueType&& value) : _held(std::move(value)) {}

        std::string ToString() const override
        {
            // A new stream per call means default formatting, whatever flags the caller's own
            // stream has set.
            std::ostringstream o;
            // The overload is picked when the template is instantiated. Argument-dependent lookup
            // then also finds overloads declared after this header in the held type's own
            // namespace, which is how AnyMap supplies its rendering.
            any_value_to_string(o, _held);
            return o.str();
        }

        std::string ToJSON(std::uint8_t increment, std::int32_t indent) const override
        {
            std::ostringstream o;
            any_value_to_json(o, _held, increment, indent);
            return o.str();
        }

        std::string ToCPP(std::uint8_t increment, std::int32_t indent) const override
        {
            std::ostringstream o;
            any_value_to_cpp(o, _held, increment, indent);
            return o.str();
        }

        std::type_info const& Type() const override { return typeid(ValueType); }

        std::unique_ptr<Placeholder> Clone() const override
        {
            // The copy goes through the held type's copy constructor, so a held pointer or
            // shared_ptr still refers to the same object afterwards.
            return std::make_unique<Holder>(_held);
        }

        // _held has its real type here, so this calls the template operator== with ValueType. It
        // does not call the Any overload again, which would recurse.
        bool IsEqualTo(Any const& lhs) const override { return lhs == _held; }

        ValueType _held;
    };

    std::unique_ptr<Placeholder> _content;
};

// The value is turned into text first, so flags such as std::hex on `os` do not affect a held
// number, while a field width applies to the text as a whole. An empty Any throws as ToString
// does.
inline std::ostream& operator<<(std::ostream& os, Any const& any)
{
    return os << any.ToString();
}

// Returns null for a null operand, an empty Any or another type, and does not throw. Base classes
// and numeric conversions do not count: for a held int, any_cast<long> gives null. The pointer
// stays usable until the Any that owns the value is assigned to or destroyed; moving the Any
// passes the same object on to the new owner.
template <class ValueType>
ValueType* any_cast(Any* operand)
{
    if (operand != nullptr && operand->Type() == typeid(ValueType))
    {
        return &static_cast<Any::Holder<ValueType>*>(operand->_content.get())->_held;
    }
    return nullptr;
}

template <class ValueType>
ValueType const* any_cast(Any const* operand)
{
    // Casting const away only serves to reuse the mutable version; nothing is written, and the
    // result is const again.
    return any_cast<ValueType>(const_cast<Any*>(operand));
}

template <class ValueType>
ValueType any_cast(Any const& operand)
{
    using Plain = std::remove_cv_t<std::remove_reference_t<ValueType>>;
    // Reference and const are stripped because the holder is keyed by the plain type. A request
    // for T copies the value, one for T const& refers to it, and one for a mutable T& does not
    // compile here because the result is const.
    Plain const* result = any_cast<Plain>(&operand);
    if (result == nullptr)
    {
        throw BadAnyCastException(
            detail::MakeBadAnyCastMessage("any_cast", operand.Type(), typeid(ValueType)));
    }
    return *result;
}

// Chosen for a mutable Any, where ValueType may be T&; writing through that reference changes the
// held value. With a plain T the caller gets an independent copy.
template <class ValueType>
ValueType any_cast(Any& operand)
{
    using Plain = std::remove_cv_t<std::remove_reference_t<ValueType>>;
    Plain* result = any_cast<Plain>(&operand);
    if (result == nullptr)
    {
        throw BadAnyCastException(
            detail::MakeBadAnyCastMessage("any_cast", operand.Type(), typeid(ValueType)));
    }
    return *result;
}

// Takes the plain type and adds the reference itself, so no copy is made. The reference depends on
// the Any keeping its value.
template <class ValueType>
ValueType const& ref_any_cast(Any const& operand)
{
    ValueType const* result = any_cast<ValueType>(&operand);
    if (result == nullptr)
    {
        throw BadAnyCastException(
            detail::MakeBadAnyCastMessage("ref_any_cast", operand.Type(), typeid(ValueType)));
    }
    return *result;
}

template <class ValueType>
ValueType& ref_any_cast(Any& operand)
{
    // The held object can be changed in place: ref_any_cast<int>(a) = 7 alters the value without a
    // new holder, but the type cannot change this way.
    ValueType* result = any_cast<ValueType>(&operand);
    if (result == nullptr)
    {
        throw BadAnyCastException(
            detail::MakeBadAnyCastMessage("ref_any_cast", operand.Type(), typeid(ValueType)));
    }
    return *result;
}

// Internal: no type check.
template <class ValueType>
ValueType* unsafe_any_cast(Any* operand)
{
    // The caller must already know that `operand` is not null, not empty and holds exactly
    // ValueType; anything else is undefined behaviour, since neither the pointer nor the type is
    // tested.
    return &static_cast<Any::Holder<ValueType>*>(operand->_content.get())->_held;
}

template <class ValueType>
ValueType const* unsafe_any_cast(Any const* operand)
{
    // The same preconditions apply as for the mutable version it forwards to.
    return unsafe_any_cast<ValueType>(const_cast<Any*>(operand));
}

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_ANY_H
