/*
 * Wraps three standard map types in one class whose kind is picked at run time, and adds lookup by
 * dotted path on top. any_map keeps the container in a variant next to a `type` tag, and an
 * operation such as emplace switches on the tag to reach the matching alternative. The iterators
 * use a variant as well, with an extra first alternative for the default-constructed state. AnyMap
 * derives from any_map and can itself be held in an Any, which is what makes nested structures
 * possible.
 */
#ifndef CPPMICROSERVICES_ANYMAP_H
#define CPPMICROSERVICES_ANYMAP_H

#include "cppmicroservices/Any.h"
#include "cppmicroservices/GlobalConfig.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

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
    using value_type = std::pair<const key_type, mapped_type>;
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

    // The values double as indexes into the _map variant, so reordering them or adding a kind
    // means changing both together.
    enum map_type : std::uint8_t
    {
        ORDERED_MAP = 0,
        UNORDERED_MAP = 1,
        UNORDERED_MAP_CASEINSENSITIVE_KEYS = 2
    };

    // const_iter converts from iter and is defined first, so the name is needed here.
    class iter;

    // The active alternative is the map kind plus one: 1 ordered, 2 unordered, 3 case-insensitive,
    // with 0 for an iterator that belongs to no map.
    class US_Framework_EXPORT const_iter
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = any_map::value_type;
        using difference_type = any_map::difference_type;
        using pointer = any_map::const_pointer;
        using reference = any_map::const_reference;

        const_iter() = default;
        // The alternative is named by index because two of the iterator types may be identical, in
        // which case the variant could not choose by type.
        const_iter(ordered_any_map::const_iterator it) : _it(std::in_place_index<1>, it) {}
        const_iter(unordered_any_map::const_iterator it) : _it(std::in_place_index<2>, it) {}
        // The unordered iterator types may coincide; the tag keeps the case-insensitive kind apart.
        const_iter(unordered_any_cimap::const_iterator it, int) : _it(std::in_place_index<3>, it) {}
        // Not explicit, so a mutable iterator can be passed or compared where a const one is
        // expected.
        const_iter(iter const& it);

        // Throw std::logic_error on a default-constructed iterator.
        reference operator*() const;
        pointer operator->() const;
        const_iter& operator++();
        const_iter operator++(int);

        // The variant compares its alternative first, so iterators of different map kinds are
        // simply unequal and two default-constructed ones are equal. Within one kind the
        // container's own rule holds: both must come from the same map.
        bool operator==(const_iter const& x) const { return _it == x._it; }
        bool operator!=(const_iter const& x) const { return !(*this == x); }

    private:
        std::variant<std::monostate, ordered_any_map::const_iterator,
                     unordered_any_map::const_iterator, unordered_any_cimap::const_iterator>
            _it;
    };

    class US_Framework_EXPORT iter
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = any_map::value_type;
        using difference_type = any_map::difference_type;
        using pointer = any_map::pointer;
        using reference = any_map::reference;

        iter() = default;
        iter(ordered_any_map::iterator it) : _it(std::in_place_index<1>, it) {}
        iter(unordered_any_map::iterator it) : _it(std::in_place_index<2>, it) {}
        // The value of the int is not used; it only selects this constructor.
        iter(unordered_any_cimap::iterator it, int) : _it(std::in_place_index<3>, it) {}

        // Throw std::logic_error on a default-constructed iterator.
        reference operator*() const;
        pointer operator->() const;
        iter& operator++();
        iter operator++(int);

        bool operator==(iter const& x) const { return _it == x._it; }
        bool operator!=(iter const& x) const { return !(*this == x); }

    private:
        // The converting constructor of const_iter reads the private variant.
        friend class const_iter;
        std::variant<std::monostate, ordered_any_map::iterator, unordered_any_map::iterator,
                     unordered_any_cimap::iterator>
            _it;
    };

    using iterator = iter;
    using const_iterator = const_iter;

    any_map(map_type type, std::initializer_list<value_type> l = {});
    any_map(ordered_any_map const& m);
    any_map(ordered_any_map&& m);
    any_map(unordered_any_map const& m);
    any_map(unordered_any_map&& m);
    any_map(unordered_any_cimap const& m);
    any_map(unordered_any_cimap&& m);

    any_map(any_map const& m);
    any_map(any_map&& m) noexcept;
    any_map& operator=(any_map const& m);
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

    mapped_type& at(key_type const& key);
    mapped_type const& at(key_type const& key) const;
    mapped_type& operator[](key_type const& key);
    mapped_type& operator[](key_type&& key);

    std::pair<iterator, bool> insert(value_type const& value);

    // Returns the position and whether an entry was added. An existing key keeps its old value and
    // gives false; with case-insensitive keys, emplacing "KEY" after "Key" adds nothing and the
    // first spelling remains.
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args)
    {
        // Relies on `type` matching the alternative in _map; std::get throws
        // std::bad_variant_access if they ever differ.
        switch (type)
        {
        case ORDERED_MAP:
        {
            auto r = std::get<0>(_map).emplace(std::forward<Args>(args)...);
            return {iter(r.first), r.second};
        }
        case UNORDERED_MAP:
        {
            auto r = std::get<1>(_map).emplace(std::forward<Args>(args)...);
            return {iter(r.first), r.second};
        }
        default:
        {
            auto r = std::get<2>(_map).emplace(std::forward<Args>(args)...);
            // The extra 0 marks the iterator as the case-insensitive kind; without it, it could be
            // taken for a plain unordered one where the two types coincide.
            return {iter(r.first, 0), r.second};
        }
        }
    }

    // Gives a const iterator even on a mutable map, so a value found this way is changed through
    // at or operator[] instead.
    const_iterator find(key_type const& key) const;
    size_type erase(key_type const& key);

    bool operator==(any_map const& rhs) const;
    bool operator!=(any_map const& rhs) const { return !(*this == rhs); }

protected:
    // Must stay equal to the index of the active alternative in _map; code that changes one has to
    // change the other.
    map_type type;

private:
    // The order of the alternatives is fixed by map_type: index 0 ordered, 1 unordered, 2
    // case-insensitive.
    std::variant<ordered_any_map, unordered_any_map, unordered_any_cimap> _map;
};

// Adds no data of its own, so copying and moving are left to any_map.
class US_Framework_EXPORT AnyMap : public any_map
{
public:
    // Default: case-insensitive keys.
    AnyMap(std::initializer_list<value_type> l = {});
    AnyMap(map_type type, std::initializer_list<value_type> l = {});
    AnyMap(ordered_any_map const& m);
    AnyMap(ordered_any_map&& m);
    AnyMap(unordered_any_map const& m);
    AnyMap(unordered_any_map&& m);
    AnyMap(unordered_any_cimap const& m);
    AnyMap(unordered_any_cimap&& m);

    AnyMap(AnyMap const&) = default;
    AnyMap(AnyMap&&) noexcept = default;
    AnyMap& operator=(AnyMap const&) = default;
    AnyMap& operator=(AnyMap&&) noexcept = default;
    ~AnyMap() = default;

    map_type GetType() const;

    // Dotted path through nested AnyMaps and std::vector<Any> (decimal index, negative counts
    // from the end). Throws std::out_of_range for a missing key or index, std::invalid_argument
    // when an intermediate value is neither, or an index is not a number.
    mapped_type const& AtCompoundKey(key_type const& key) const;
    // Returns by value because the default is a by-value parameter, and a reference to it would
    // dangle after the call. Since the function is noexcept, an exception that escaped it would
    // end the program.
    mapped_type AtCompoundKey(key_type const& key, mapped_type defaultValue) const noexcept;
};

// AnyMap needs its own overloads: the generic template would stream it, and with no stream
// operator for AnyMap that means converting it to an Any, whose operator<< leads back to the same
// template without end.
US_Framework_EXPORT std::ostream& any_value_to_string(std::ostream& o, AnyMap const& m);
US_Framework_EXPORT std::ostream& any_value_to_json(std::ostream& o, AnyMap const& m,
                                                    std::uint8_t increment = 0,
                                                    std::int32_t indent = 0);
// "AnyMap { <map type>, {{"k" , v}, ...}}"; unlike a std::map, the entries of an AnyMap go one
// step deeper than `indent` and their values two.
US_Framework_EXPORT std::ostream& any_value_to_cpp(std::ostream& o, AnyMap const& m,
                                                   std::uint8_t increment = 0,
                                                   std::int32_t indent = 0);

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_ANYMAP_H
