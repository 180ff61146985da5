#ifndef CPPMICROSERVICES_ANYMAP_H
#define CPPMICROSERVICES_ANYMAP_H

#include "cppmicroservices/Any.h"

#include <initializer_list>
#include <string>
#include <unordered_map>

namespace cppmicroservices
{

namespace detail
{
// Hash of the lower-cased key.
struct US_Framework_EXPORT any_map_cihash
{
    // Has to agree with any_map_ciequal: keys that compare equal, such as "Key" and "KEY", must
    // hash alike, or the container would look in the wrong bucket and miss them.
    std::size_t operator()(std::string const& key) const;
};

// Per-character tolower equality.
struct US_Framework_EXPORT any_map_ciequal
{
    bool operator()(std::string const& l, std::string const& r) const;
};
} // namespace detail

// A string -> Any map whose container kind (ordered, unordered, unordered with case-insensitive
// keys) is chosen at run time.
class US_Framework_EXPORT any_map
{
public:
    using key_type = std::string;
    using mapped_type = Any;
    using value_type = std::pair<key_type const, mapped_type>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = value_type const&;
    using pointer = value_type*;
    using const_pointer = value_type const*;

    using ordered_any_map = std::map<std::string, Any>;
    using unordered_any_map = std::unordered_map<std::string, Any>;
    using unordered_any_cimap =
        std::unordered_map<std::string, Any, detail::any_map_cihash, detail::any_map_ciequal>;

    enum map_type : uint8_t
    {
        ORDERED_MAP,
        UNORDERED_MAP,
        UNORDERED_MAP_CASEINSENSITIVE_KEYS
    };

private:
    // What both iterators share: the kind of container they walk (NONE: default-constructed).
    class US_Framework_EXPORT iterator_base
    {
        friend class any_map;

    protected:
        enum iter_type : uint8_t
        {
            NONE,
            ORDERED,
            UNORDERED,
            UNORDERED_CI
        };

        iter_type type{NONE};

        iterator_base() = default;
        iterator_base(iter_type type) : type(type) {}

    public:
        using value_type = any_map::value_type;
        using iterator_category = std::forward_iterator_tag;
        using difference_type = any_map::difference_type;
    };

public:
    // const_iter converts from iter and is defined first, so the name is needed here.
    class iter;

    // Dereferencing or incrementing a default-constructed iterator throws std::logic_error.
    class US_Framework_EXPORT const_iter : public iterator_base
    {
    public:
        using reference = any_map::const_reference;
        using pointer = any_map::const_pointer;
        using iterator = const_iter;

        const_iter();
        const_iter(iter const& it);

        reference operator*() const;
        pointer operator->() const;
        iterator& operator++();
        iterator operator++(int);
        bool operator==(iterator const& x) const;
        bool operator!=(iterator const& x) const;

    private:
        friend class any_map;

        const_iter(iter_type kind, ordered_any_map::const_iterator o,
                   unordered_any_map::const_iterator uo, unordered_any_cimap::const_iterator uoci);

        ordered_any_map::const_iterator o;
        unordered_any_map::const_iterator uo;
        unordered_any_cimap::const_iterator uoci;
    };

    class US_Framework_EXPORT iter : public iterator_base
    {
    public:
        using reference = any_map::reference;
        using pointer = any_map::pointer;
        using iterator = iter;

        iter();

        reference operator*() const;
        pointer operator->() const;
        iterator& operator++();
        iterator operator++(int);
        bool operator==(iterator const& x) const;
        bool operator!=(iterator const& x) const;

    private:
        friend class any_map;
        friend class const_iter;

        iter(iter_type kind, ordered_any_map::iterator o, unordered_any_map::iterator uo,
             unordered_any_cimap::iterator uoci);

        ordered_any_map::iterator o;
        unordered_any_map::iterator uo;
        unordered_any_cimap::iterator uoci;
    };

    using iterator = iter;
    using const_iterator = const_iter;

    // Throws std::logic_error("invalid map type") for a type outside map_type.
    any_map(map_type type, std::initializer_list<value_type> l = {});
    any_map(ordered_any_map const& m);
    any_map(ordered_any_map&& m);
    any_map(unordered_any_map const& m);
    any_map(unordered_any_map&& m);
    any_map(unordered_any_cimap const& m);
    any_map(unordered_any_cimap&& m);

    any_map(any_map const& m);
    any_map& operator=(any_map const& m);
    // The moved-from map is an empty map of its kind.
    any_map(any_map&& m) noexcept;
    any_map& operator=(any_map&& m) noexcept;
    ~any_map();

    iter begin();
    const_iter begin() const;
    const_iter cbegin() const;
    iter end();
    const_iter end() const;
    const_iter cend() const;

    bool empty() const;
    size_type size() const;
    size_type count(key_type const& key) const;
    void clear();

    // A missing key throws the container's std::out_of_range ("map::at", "unordered_map::at").
    mapped_type& at(key_type const& key);
    mapped_type const& at(key_type const& key) const;
    mapped_type& operator[](key_type const& key);
    mapped_type& operator[](key_type&& key);

    std::pair<iterator, bool> insert(value_type const& value);

    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args)
    {
        switch (type)
        {
        case ORDERED_MAP:
        {
            auto r = o_m().emplace(std::forward<Args>(args)...);
            return {Walking(r.first), r.second};
        }
        case UNORDERED_MAP:
        {
            auto r = uo_m().emplace(std::forward<Args>(args)...);
            return {Walking(r.first), r.second};
        }
        default:
        {
            auto r = uoci_m().emplace(std::forward<Args>(args)...);
            return {WalkingCi(r.first), r.second};
        }
        }
    }

    // Gives a const iterator even on a mutable map, so a value found this way is changed through
    // at or operator[] instead.
    const_iterator find(key_type const& key) const;
    size_type erase(key_type const& key);

    // Same kind and same entries (keys compared exactly, also in a case-insensitive map).
    bool operator==(any_map const& rhs) const;
    bool operator!=(any_map const& rhs) const { return !(*this == rhs); }

protected:
    // Must stay equal to the index of the active alternative in _map; code that changes one has to
    // change the other.
    map_type type;

private:
    ordered_any_map& o_m();
    ordered_any_map const& o_m() const;
    unordered_any_map& uo_m();
    unordered_any_map const& uo_m() const;
    unordered_any_cimap& uoci_m();
    unordered_any_cimap const& uoci_m() const;

    // Iterators over the map of this kind. The two unordered kinds may share an iterator type;
    // the case-insensitive one has its own name.
    static iter Walking(ordered_any_map::iterator it);
    static iter Walking(unordered_any_map::iterator it);
    static iter WalkingCi(unordered_any_cimap::iterator it);
    static const_iter Walking(ordered_any_map::const_iterator it);
    static const_iter Walking(unordered_any_map::const_iterator it);
    static const_iter WalkingCi(unordered_any_cimap::const_iterator it);

    // The steps of both iterators.
    template <class Reference, class Iterator>
    static Reference Dereference(Iterator const& it);
    template <class Iterator>
    static void Advance(Iterator& it);
    template <class Iterator>
    static bool SamePosition(Iterator const& a, Iterator const& b);

    // The one map of `type`, constructed and destroyed by any_map itself.
    union Storage
    {
        Storage() {}
        ~Storage() {}

        ordered_any_map o;
        unordered_any_map uo;
        unordered_any_cimap uoci;
    } map;
};

class US_Framework_EXPORT AnyMap : public any_map
{
public:
    // Default: case-insensitive keys.
    AnyMap(std::initializer_list<any_map::value_type> l = {});
    AnyMap(map_type type, std::initializer_list<any_map::value_type> l = {});
    AnyMap(ordered_any_map const& m);
    AnyMap(ordered_any_map&& m);
    AnyMap(unordered_any_map const& m);
    AnyMap(unordered_any_map&& m);
    AnyMap(unordered_any_cimap const& m);
    AnyMap(unordered_any_cimap&& m);

    map_type GetType() const;

    // A dotted path through nested AnyMaps and std::vector<Any>s: "a.b.2". An index is read as
    // std::stoi reads it ("1x", " 1" and "+1" are 1), a negative one counts from the end. Throws
    // what the lookup throws: std::out_of_range for a missing key or index (the container's
    // message), std::invalid_argument("stoi") for an index that is no number, and
    // std::invalid_argument("Unsupported Any type at '<segment>' for dotted get") when the value
    // at <segment> is neither an AnyMap nor a std::vector<Any>.
    mapped_type const& AtCompoundKey(key_type const& key) const;
    // `defaultValue` wherever the form above throws, and also for the index -size, which counts
    // as missing here, as in the library.
    mapped_type AtCompoundKey(key_type const& key, mapped_type defaultValue) const noexcept;
};

// The renderings of an AnyMap: specializations of the templates for other streamable types (so
// the increment and indent default to 0). Entries are written as a std::map<K, Any>'s; in
// "AnyMap { <map type>, {{"k" , v}, ...}}" they go one step deeper than `indent` and their
// values two.
template <>
US_Framework_EXPORT std::ostream& any_value_to_string(std::ostream& os, AnyMap const& m);
template <>
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& os, AnyMap const& m,
                                                    uint8_t const increment, int32_t const indent);
template <>
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& os, AnyMap const& m,
                                                   uint8_t const increment, int32_t const indent);

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_ANYMAP_H
