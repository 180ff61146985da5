#ifndef CPPMICROSERVICES_ANY_H
#define CPPMICROSERVICES_ANY_H

#include "cppmicroservices/FrameworkConfig.h"

#include <cstdint>
#include <functional>
#include <iomanip>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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
// Rendering of held values, declared as the library declares them, in the same order: a
// container's elements are rendered by the overloads seen where the container's rendering is
// defined, and by those that argument-dependent lookup finds for the element type (so a
// std::vector<std::vector<int>> does not render; a std::vector<std::vector<Any>> does).
//
// any_value_to_string: the plain text of ToString (bool as 1/0, strings raw, sequences "[a,b]",
// maps "{k : v, k2 : v2}", floating point with DOUBLE_PRECISION significant digits).
// any_value_to_json / any_value_to_cpp: JSON and C++-literal text; `increment` is the
// indentation step (0 = all on one line), `indent` the depth at which the value's own entries
// start. A container writes each entry after a line break to `indent`, renders the entry's value
// at indent + increment and closes after a line break to indent - increment. Only the overload
// for other streamable types has defaults for the two: any_value_to_json(os, std::string("s"))
// streams the string as it is.
// ---------------------------------------------------------------------------------------------

/// A line break and `indent` spaces (none for a negative indent); nothing when `increment` is 0.
US_Framework_EXPORT std::ostream& newline_and_indent(std::ostream& os, uint8_t const increment,
                                                     int32_t const indent);

/// Throws std::logic_error("empty any") for an empty Any, also for one nested in the value.
US_Framework_EXPORT std::ostream& any_value_to_string(std::ostream& os, Any const& any);
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& os, Any const& val, uint8_t const,
                                                    int32_t const);
/// A quoted JSON string literal.
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& os, std::string const& val,
                                                    uint8_t const, int32_t const);
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& os, bool val, uint8_t const,
                                                    int32_t const);
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& os, Any const& val, uint8_t const,
                                                   int32_t const);
/// std::string("...") with the literal escaped as in JSON.
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& os, std::string const& val,
                                                   uint8_t const, int32_t const);
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& os, bool val, uint8_t const,
                                                   int32_t const);

/// A std::function renders as nothing.
template <class R, class... A>
std::ostream& any_value_to_string(std::ostream& os, std::function<R(A...)> const&)
{
    return os;
}

template <class R, class... A>
std::ostream& any_value_to_json(std::ostream& os, std::function<R(A...)> const&, uint8_t const,
                                int32_t const)
{
    return os;
}

template <class R, class... A>
std::ostream& any_value_to_cpp(std::ostream& os, std::function<R(A...)> const&, uint8_t const,
                               int32_t const)
{
    return os;
}

template <class ValueType>
ValueType& ref_any_cast(Any& operand);
template <class ValueType>
ValueType const& ref_any_cast(Any const& operand);

/// Significant digits of a floating point value in every rendering.
constexpr int DOUBLE_PRECISION = 12;

template <class T>
std::enable_if_t<!std::is_floating_point_v<T>, std::ostream&> any_value_to_string(std::ostream& os,
                                                                                  T const& val)
{
    return os << val;
}

template <class T>
std::enable_if_t<!std::is_floating_point_v<T>, std::ostream&>
any_value_to_json(std::ostream& os, T const& val, uint8_t const = 0, int32_t const = 0)
{
    return os << val;
}

template <class T>
std::enable_if_t<!std::is_floating_point_v<T>, std::ostream&>
any_value_to_cpp(std::ostream& os, T const& val, uint8_t const = 0, int32_t const = 0)
{
    return os << val;
}

/// `val` with DOUBLE_PRECISION significant digits; the stream's own precision is kept.
template <class T>
std::ostream& stream_floating_point(std::ostream& os, T const& val)
{
    auto const precision = os.precision();
    os << std::setprecision(DOUBLE_PRECISION) << val;
    os.precision(precision);
    return os;
}

template <class T>
std::enable_if_t<std::is_floating_point_v<T>, std::ostream&> any_value_to_string(std::ostream& os,
                                                                                 T const& val)
{
    return stream_floating_point(os, val);
}

template <class T>
std::enable_if_t<std::is_floating_point_v<T>, std::ostream&>
any_value_to_json(std::ostream& os, T const& val, uint8_t const, int32_t const)
{
    return stream_floating_point(os, val);
}

template <class T>
std::enable_if_t<std::is_floating_point_v<T>, std::ostream&>
any_value_to_cpp(std::ostream& os, T const& val, uint8_t const, int32_t const)
{
    return stream_floating_point(os, val);
}

namespace detail
{
// The layout of every JSON and C++ container: `open`, then each item after a line break to
// `itemIndent` (`separator` before all but the first), then a line break to `closeIndent` and
// `close`; only `open` and `close` when there is no item.
template <class Iterator, class WriteItem>
std::ostream& WriteBlock(std::ostream& os, Iterator first, Iterator last, char const* open,
                         char const* separator, char const* close, uint8_t const increment,
                         int32_t const itemIndent, int32_t const closeIndent,
                         WriteItem const& writeItem)
{
    os << open;
    if (first == last)
    {
        return os << close;
    }
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
        {
            os << separator;
        }
        newline_and_indent(os, increment, itemIndent);
        writeItem(*it);
    }
    newline_and_indent(os, increment, closeIndent);
    return os << close;
}

// "{k : v, k2 : v2}", each entry written by `writeEntry`.
template <class Iterator, class WriteEntry>
std::ostream& WriteMapText(std::ostream& os, Iterator first, Iterator last,
                           WriteEntry const& writeEntry)
{
    os << '{';
    for (Iterator it = first; it != last; ++it)
    {
        if (it != first)
        {
            os << ", ";
        }
        writeEntry(*it);
    }
    return os << '}';
}
} // namespace detail

template <class Iterator>
std::ostream& container_to_string(std::ostream& os, Iterator i1, Iterator i2)
{
    os << '[';
    for (Iterator it = i1; it != i2; ++it)
    {
        if (it != i1)
        {
            os << ',';
        }
        any_value_to_string(os, *it);
    }
    return os << ']';
}

template <class Iterator>
std::ostream& container_to_json(std::ostream& os, Iterator i1, Iterator i2,
                                uint8_t const increment = 0, int32_t const indent = 0)
{
    return detail::WriteBlock(os, i1, i2, "[", ",", "]", increment, indent, indent - increment,
                              [&](auto const& element)
                              { any_value_to_json(os, element, increment, indent + increment); });
}

template <class Iterator>
std::ostream& container_to_cpp(std::ostream& os, Iterator i1, Iterator i2,
                               uint8_t const increment = 0, int32_t const indent = 0)
{
    return detail::WriteBlock(
        os, i1, i2, "AnyVector {{", ",", "}}", increment, indent, indent - increment,
        [&](auto const& element) { any_value_to_cpp(os, element, increment, indent + increment); });
}

template <class E>
std::ostream& any_value_to_string(std::ostream& os, std::vector<E> const& vec)
{
    return container_to_string(os, vec.begin(), vec.end());
}

template <class E>
std::ostream& any_value_to_json(std::ostream& os, std::vector<E> const& vec,
                                uint8_t const increment, int32_t const indent)
{
    return container_to_json(os, vec.begin(), vec.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_cpp(std::ostream& os, std::vector<E> const& vec, uint8_t const increment,
                               int32_t const indent)
{
    return container_to_cpp(os, vec.begin(), vec.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_string(std::ostream& os, std::list<E> const& l)
{
    return container_to_string(os, l.begin(), l.end());
}

template <class E>
std::ostream& any_value_to_json(std::ostream& os, std::list<E> const& l, uint8_t const increment,
                                int32_t const indent)
{
    return container_to_json(os, l.begin(), l.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_cpp(std::ostream& os, std::list<E> const& l, uint8_t const increment,
                               int32_t const indent)
{
    return container_to_cpp(os, l.begin(), l.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_string(std::ostream& os, std::set<E> const& s)
{
    return container_to_string(os, s.begin(), s.end());
}

template <class E>
std::ostream& any_value_to_json(std::ostream& os, std::set<E> const& s, uint8_t const increment,
                                int32_t const indent)
{
    return container_to_json(os, s.begin(), s.end(), increment, indent);
}

template <class E>
std::ostream& any_value_to_cpp(std::ostream& os, std::set<E> const& s, uint8_t const increment,
                               int32_t const indent)
{
    return container_to_cpp(os, s.begin(), s.end(), increment, indent);
}

// A std::map's keys are streamed as they are; values that are Any render as Any does, other
// values are streamed as they are (a string unquoted, a double with the stream's precision).
template <class M>
std::ostream& any_value_to_string(std::ostream& os, std::map<M, Any> const& m);
template <class K, class V>
std::ostream& any_value_to_string(std::ostream& os, std::map<K, V> const& m);
template <class M>
std::ostream& any_value_to_json(std::ostream& os, std::map<M, Any> const& m,
                                uint8_t const increment, int32_t const indent);
template <class K, class V>
std::ostream& any_value_to_json(std::ostream& os, std::map<K, V> const& m, uint8_t const increment,
                                int32_t const indent);
template <class M>
std::ostream& any_value_to_cpp(std::ostream& os, std::map<M, Any> const& m, uint8_t const increment,
                               int32_t const indent);
template <class K, class V>
std::ostream& any_value_to_cpp(std::ostream& os, std::map<K, V> const& m, uint8_t const increment,
                               int32_t const indent);

namespace detail
{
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

class BadAnyCastException : public std::bad_cast
{
public:
    BadAnyCastException(std::string msg = "") : _msg(std::move(msg)) {}
    ~BadAnyCastException() override = default;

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
    // "" when empty; never throws for a held value (also not for an empty Any nested in it).
    std::string ToStringNoExcept() const;

    // "null" when empty. Pretty printing is ToJSON(4, 4).
    std::string ToJSON(uint8_t const increment, int32_t const indent) const;
    std::string ToJSON(bool prettyPrint = false) const;
    // A C++ expression that builds the value ("null" when empty, as in the library). Pretty
    // printing is ToCPP(4, 4).
    std::string ToCPP(uint8_t const increment, int32_t const indent) const;
    std::string ToCPP(bool prettyPrint = false) const;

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

namespace detail
{
/// Throws BadAnyCastException naming the function and both types.
[[noreturn]] US_Framework_EXPORT void ThrowBadAnyCastException(std::string const& funcName,
                                                               std::type_info const& source,
                                                               std::type_info const& target);
} // namespace detail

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
    ValueType const* result = any_cast<ValueType>(&operand);
    if (result == nullptr)
    {
        detail::ThrowBadAnyCastException("any_cast", operand.Type(), typeid(ValueType));
    }
    return *result;
}

template <class ValueType>
ValueType any_cast(Any& operand)
{
    ValueType* result = any_cast<ValueType>(&operand);
    if (result == nullptr)
    {
        detail::ThrowBadAnyCastException("any_cast", operand.Type(), typeid(ValueType));
    }
    return *result;
}

template <class ValueType>
ValueType const& ref_any_cast(Any const& operand)
{
    ValueType const* result = any_cast<ValueType>(&operand);
    if (result == nullptr)
    {
        detail::ThrowBadAnyCastException("ref_any_cast", operand.Type(), typeid(ValueType));
    }
    return *result;
}

template <class ValueType>
ValueType& ref_any_cast(Any& operand)
{
    ValueType* result = any_cast<ValueType>(&operand);
    if (result == nullptr)
    {
        detail::ThrowBadAnyCastException("ref_any_cast", operand.Type(), typeid(ValueType));
    }
    return *result;
}

// Internal: no type check. The const form checks the type, as in the library.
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
    return any_cast<ValueType>(const_cast<Any*>(operand));
}

template <class M>
std::ostream& any_value_to_string(std::ostream& os, std::map<M, Any> const& m)
{
    return detail::WriteMapText(os, m.begin(), m.end(),
                                [&](auto const& entry)
                                { os << entry.first << " : " << entry.second.ToString(); });
}

template <class K, class V>
std::ostream& any_value_to_string(std::ostream& os, std::map<K, V> const& m)
{
    return detail::WriteMapText(os, m.begin(), m.end(),
                                [&](auto const& entry)
                                { os << entry.first << " : " << entry.second; });
}

template <class M>
std::ostream& any_value_to_json(std::ostream& os, std::map<M, Any> const& m,
                                uint8_t const increment, int32_t const indent)
{
    return detail::WriteBlock(os, m.begin(), m.end(), "{", ", ", "}", increment, indent,
                              indent - increment,
                              [&](auto const& entry) {
                                  os << '"' << entry.first << "\" : "
                                     << entry.second.ToJSON(increment, indent + increment);
                              });
}

template <class K, class V>
std::ostream& any_value_to_json(std::ostream& os, std::map<K, V> const& m, uint8_t const increment,
                                int32_t const indent)
{
    return detail::WriteBlock(
        os, m.begin(), m.end(), "{", ", ", "}", increment, indent, indent - increment,
        [&](auto const& entry) { os << '"' << entry.first << "\" : " << entry.second; });
}

template <class M>
std::ostream& any_value_to_cpp(std::ostream& os, std::map<M, Any> const& m, uint8_t const increment,
                               int32_t const indent)
{
    return detail::WriteBlock(os, m.begin(), m.end(), "AnyMap { ORDERED_MAP, {", ", ", "}}",
                              increment, indent, indent - increment,
                              [&](auto const& entry)
                              {
                                  os << "{\"" << entry.first << "\" , "
                                     << entry.second.ToCPP(increment, indent + increment) << '}';
                              });
}

template <class K, class V>
std::ostream& any_value_to_cpp(std::ostream& os, std::map<K, V> const& m, uint8_t const increment,
                               int32_t const indent)
{
    return detail::WriteBlock(os, m.begin(), m.end(), "AnyMap { ORDERED_MAP, {", ", ", "}}",
                              increment, indent, indent - increment,
                              [&](auto const& entry)
                              { os << "{\"" << entry.first << "\" , " << entry.second << '}'; });
}

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_ANY_H
