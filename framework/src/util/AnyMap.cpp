/*
 * Implements a string-to-Any map over one of three containers in a variant: ordered, unordered, or
 * unordered with keys that ignore case. Calls go to the active container through std::visit or a
 * switch on its index. Iterators hold a variant too, shifted by one because index 0 means no
 * iterator, so container 2 goes with iterator index 3. AnyMap adds lookup by dotted keys and
 * rendering. The stored type and the active container are set together and have to agree.
 */
#include "cppmicroservices/AnyMap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace cppmicroservices
{

namespace detail
{

namespace
{
// std::tolower of the C locale in effect. glibc's tolower reads the thread's locale table; the
// table is taken once per key here instead of calling tolower for every character.
class LowerCase
{
public:
#ifdef __GLIBC__
    // The table belongs to the locale now in effect, so an instance should live no longer than one
    // hash or comparison.
    LowerCase() : table(*__ctype_tolower_loc()) {}
    char operator()(char c) const
    {
        // The byte has to be made unsigned first, or characters above 0x7f could give a negative
        // index.
        return static_cast<char>(table[static_cast<unsigned char>(c)]);
    }

private:
    std::int32_t const* table;
#else
    char operator()(char c) const
    {
        // Passing a negative char to std::tolower is undefined, hence the cast.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
#endif
};
} // namespace

// Has to agree with any_map_ciequal: keys that are equal there must hash alike, or lookups miss
// them. Both lower each byte the same way, so "Foo" and "FOO" share a hash.
std::size_t any_map_cihash::operator()(std::string const& key) const
{
    // FNV-1a over the lower-cased bytes, made as they are read: no lower-cased copy of the key.
    LowerCase const lower;
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : key)
    {
        // FNV-1a mixes the byte in before it multiplies; the product wraps around at 64 bits.
        hash ^= static_cast<unsigned char>(lower(c));
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool any_map_ciequal::operator()(std::string const& l, std::string const& r) const
{
    // Lowering works byte by byte and never changes the length, so different sizes settle it. The
    // check also keeps std::equal from reading past the end of the shorter key.
    if (l.size() != r.size())
    {
        return false;
    }
    LowerCase const lower;
    // Identical bytes skip the table, which covers most of a key written in the same case.
    return std::equal(l.begin(), l.end(), r.begin(),
                      [&lower](char a, char b) { return a == b || lower(a) == lower(b); });
}

} // namespace detail

namespace
{
[[noreturn]] void ThrowInvalidIterator()
{
    throw std::logic_error("invalid any_map iterator");
}

// const_iter and iter hold the same three kinds of underlying iterator (index 0 is "none"), so
// both step and dereference through these.
template <class Reference, class Variant>
Reference Dereference(Variant const& it)
{
    // The caller names the reference type, so one template serves the const and the mutable
    // iterator. An iterator without a position throws; one at the end is not detected.
    switch (it.index())
    {
    case 1:
        return *std::get<1>(it);
    case 2:
        return *std::get<2>(it);
    case 3:
        return *std::get<3>(it);
    default:
        ThrowInvalidIterator();
    }
}

template <class Variant>
void Advance(Variant& it)
{
    switch (it.index())
    {
    case 1:
        ++std::get<1>(it);
        break;
    case 2:
        ++std::get<2>(it);
        break;
    case 3:
        ++std::get<3>(it);
        break;
    default:
        ThrowInvalidIterator();
    }
}
} // namespace

// ---- const_iter ---------------------------------------------------------------------------

any_map::const_iter::const_iter(iter const& it)
{
    // Copies by index, not by type, so the new iterator belongs to the same kind of container. An
    // empty iterator stays empty.
    switch (it._it.index())
    {
    case 1:
        _it.emplace<1>(std::get<1>(it._it));
        break;
    case 2:
        _it.emplace<2>(std::get<2>(it._it));
        break;
    case 3:
        _it.emplace<3>(std::get<3>(it._it));
        break;
    default:
        break;
    }
}

any_map::const_iter::reference any_map::const_iter::operator*() const
{
    return Dereference<reference>(_it);
}

any_map::const_iter::pointer any_map::const_iter::operator->() const
{
    // Goes through operator*, so an iterator without a position throws here too.
    return &**this;
}

any_map::const_iter& any_map::const_iter::operator++()
{
    Advance(_it);
    return *this;
}

any_map::const_iter any_map::const_iter::operator++(int)
{
    const_iter previous(*this);
    ++*this;
    return previous;
}

// ---- iter ---------------------------------------------------------------------------------

any_map::iter::reference any_map::iter::operator*() const
{
    return Dereference<reference>(_it);
}

any_map::iter::pointer any_map::iter::operator->() const
{
    return &**this;
}

any_map::iter& any_map::iter::operator++()
{
    Advance(_it);
    return *this;
}

any_map::iter any_map::iter::operator++(int)
{
    iter previous(*this);
    ++*this;
    return previous;
}

// ---- any_map ------------------------------------------------------------------------------

any_map::any_map(map_type type, std::initializer_list<value_type> l) : type(type)
{
    // The type picks the container and any other value throws. Keys that the chosen container
    // holds equal share one entry: "a" and "A" stay apart in the first two and meet in the third.
    switch (type)
    {
    case ORDERED_MAP:
        _map.emplace<0>(l);
        break;
    case UNORDERED_MAP:
        _map.emplace<1>(l);
        break;
    case UNORDERED_MAP_CASEINSENSITIVE_KEYS:
        _map.emplace<2>(l);
        break;
    default:
        throw std::logic_error("invalid any_map type: " + std::to_string(type));
    }
}

// This constructor and the five below set the type and the matching variant index side by side; a
// mismatch would make GetType and operator== wrong.
any_map::any_map(ordered_any_map const& m) : type(ORDERED_MAP), _map(std::in_place_index<0>, m) {}
any_map::any_map(ordered_any_map&& m)
    : type(ORDERED_MAP), _map(std::in_place_index<0>, std::move(m))
{
}
any_map::any_map(unordered_any_map const& m) : type(UNORDERED_MAP), _map(std::in_place_index<1>, m)
{
}
any_map::any_map(unordered_any_map&& m)
    : type(UNORDERED_MAP), _map(std::in_place_index<1>, std::move(m))
{
}
any_map::any_map(unordered_any_cimap const& m)
    : type(UNORDERED_MAP_CASEINSENSITIVE_KEYS), _map(std::in_place_index<2>, m)
{
}
any_map::any_map(unordered_any_cimap&& m)
    : type(UNORDERED_MAP_CASEINSENSITIVE_KEYS), _map(std::in_place_index<2>, std::move(m))
{
}

any_map::any_map(any_map const& m) = default;
any_map::any_map(any_map&& m) noexcept = default;
// Assignment takes over the other map's type along with its content, so an ordered map can become
// an unordered one.
any_map& any_map::operator=(any_map const& m) = default;
any_map& any_map::operator=(any_map&& m) noexcept = default;
any_map::~any_map() = default;

any_map::iter any_map::begin()
{
    switch (_map.index())
    {
    case 0:
        return iter(std::get<0>(_map).begin());
    case 1:
        return iter(std::get<1>(_map).begin());
    default:
        // The second argument marks iterators of the case-insensitive map throughout this code,
        // which keeps them apart from those of the plain unordered map.
        return iter(std::get<2>(_map).begin(), 0);
    }
}

any_map::const_iter any_map::begin() const
{
    return cbegin();
}

any_map::const_iter any_map::cbegin() const
{
    switch (_map.index())
    {
    case 0:
        return const_iter(std::get<0>(_map).cbegin());
    case 1:
        return const_iter(std::get<1>(_map).cbegin());
    default:
        return const_iter(std::get<2>(_map).cbegin(), 0);
    }
}

any_map::iter any_map::end()
{
    switch (_map.index())
    {
    case 0:
        return iter(std::get<0>(_map).end());
    case 1:
        return iter(std::get<1>(_map).end());
    default:
        return iter(std::get<2>(_map).end(), 0);
    }
}

any_map::const_iter any_map::end() const
{
    return cend();
}

any_map::const_iter any_map::cend() const
{
    switch (_map.index())
    {
    case 0:
        return const_iter(std::get<0>(_map).cend());
    case 1:
        return const_iter(std::get<1>(_map).cend());
    default:
        return const_iter(std::get<2>(_map).cend(), 0);
    }
}

bool any_map::empty() const
{
    return std::visit([](auto const& m) { return m.empty(); }, _map);
}

any_map::size_type any_map::size() const
{
    return std::visit([](auto const& m) { return m.size(); }, _map);
}

// Gives 0 or 1, as keys are unique in all three containers.
any_map::size_type any_map::count(key_type const& key) const
{
    return std::visit([&](auto const& m) { return m.count(key); }, _map);
}

void any_map::clear()
{
    std::visit([](auto& m) { m.clear(); }, _map);
}

// Throws std::out_of_range for a missing key, where operator[] adds an empty Any under it.
any_map::mapped_type& any_map::at(key_type const& key)
{
    return std::visit([&](auto& m) -> mapped_type& { return m.at(key); }, _map);
}

any_map::mapped_type const& any_map::at(key_type const& key) const
{
    return std::visit([&](auto const& m) -> mapped_type const& { return m.at(key); }, _map);
}

any_map::mapped_type& any_map::operator[](key_type const& key)
{
    return std::visit([&](auto& m) -> mapped_type& { return m[key]; }, _map);
}

any_map::mapped_type& any_map::operator[](key_type&& key)
{
    return std::visit([&](auto& m) -> mapped_type& { return m[std::move(key)]; }, _map);
}

// Never overwrites: for a key that is present, the result points to the old entry and the flag is
// false. With case-insensitive keys, inserting "FOO" after "foo" changes nothing.
std::pair<any_map::iterator, bool> any_map::insert(value_type const& value)
{
    switch (_map.index())
    {
    case 0:
    {
        auto r = std::get<0>(_map).insert(value);
        return {iter(r.first), r.second};
    }
    case 1:
    {
        auto r = std::get<1>(_map).insert(value);
        return {iter(r.first), r.second};
    }
    default:
    {
        auto r = std::get<2>(_map).insert(value);
        return {iter(r.first, 0), r.second};
    }
    }
}

// A missing key gives the end iterator of the active container, so the result can be compared with
// end().
any_map::const_iterator any_map::find(key_type const& key) const
{
    switch (_map.index())
    {
    case 0:
        return const_iter(std::get<0>(_map).find(key));
    case 1:
        return const_iter(std::get<1>(_map).find(key));
    default:
        return const_iter(std::get<2>(_map).find(key), 0);
    }
}

any_map::size_type any_map::erase(key_type const& key)
{
    return std::visit([&](auto& m) { return m.erase(key); }, _map);
}

// Maps of different types are unequal even if they hold the same entries.
bool any_map::operator==(any_map const& rhs) const
{
    return type == rhs.type && _map == rhs._map;
}

// ---- AnyMap -------------------------------------------------------------------------------

AnyMap::AnyMap(std::initializer_list<value_type> l) : any_map(UNORDERED_MAP_CASEINSENSITIVE_KEYS, l)
{
}
AnyMap::AnyMap(map_type type, std::initializer_list<value_type> l) : any_map(type, l) {}
AnyMap::AnyMap(ordered_any_map const& m) : any_map(m) {}
AnyMap::AnyMap(ordered_any_map&& m) : any_map(std::move(m)) {}
AnyMap::AnyMap(unordered_any_map const& m) : any_map(m) {}
AnyMap::AnyMap(unordered_any_map&& m) : any_map(std::move(m)) {}
AnyMap::AnyMap(unordered_any_cimap const& m) : any_map(m) {}
AnyMap::AnyMap(unordered_any_cimap&& m) : any_map(std::move(m)) {}

AnyMap::map_type AnyMap::GetType() const
{
    return type;
}

namespace
{

// Index into a vector of `size` elements; negative counts from the end.
std::size_t ParseIndex(std::string const& segment, std::size_t size, std::string const& key)
{
    // For a size of 3, "0" gives 0, "2" gives 2, "-1" gives 2 and "-3" gives 0, while "3" and "-4"
    // are out of range.
    std::size_t pos = 0;
    bool const negative = !segment.empty() && segment[0] == '-';
    if (negative)
    {
        pos = 1;
    }
    // Only digits may follow the optional minus. On its own strtoull would also take leading
    // spaces, a plus sign or trailing text. An empty segment and a lone "-" are refused here as
    // well.
    if (pos >= segment.size() ||
        !std::all_of(segment.begin() + static_cast<std::ptrdiff_t>(pos), segment.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
    {
        throw std::invalid_argument("AtCompoundKey: \"" + segment + "\" in key \"" + key +
                                    "\" is not an index into a vector");
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // misread.
    errno = 0;
    unsigned long long const magnitude = std::strtoull(segment.c_str() + pos, nullptr, 10);
    // A forward index has to be below the size, but a backward one may equal it, as that names the
    // first element.
    bool const tooLarge = errno == ERANGE || magnitude > size || (!negative && magnitude == size);
    // "-0" counts as 0, so it needs at least one element; a plain "0" on an empty vector is
    // already caught above.
    if (tooLarge || (negative && magnitude == 0 && size == 0))
    {
        throw std::out_of_range("AtCompoundKey: index " + segment + " in key \"" + key +
                                "\" is out of range (size " + std::to_string(size) + ")");
    }
    if (negative)
    {
        if (magnitude == 0)
        {
            return 0;
        }
        return size - static_cast<std::size_t>(magnitude);
    }
    return static_cast<std::size_t>(magnitude);
}

} // namespace

// Walks down one segment per dot. For "a.b.-1" it takes "a" from this map, "b" from the AnyMap
// found there and then the last element of the vector under "b". A key that itself contains a dot
// can't be reached this way. The reference points into the nested containers, so it is valid only
// until they change.
AnyMap::mapped_type const& AnyMap::AtCompoundKey(key_type const& key) const
{
    Any const* current = nullptr;
    std::size_t start = 0;
    while (true)
    {
        std::size_t const dot = key.find('.', start);
        // Without a further dot the rest of the key is taken. A trailing dot leaves an empty last
        // segment, which is looked up like any other.
        std::string const segment =
            key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (current == nullptr)
        {
            // The first segment is looked up in this map itself. Like the nested lookups, it
            // throws std::out_of_range if the key is missing.
            current = &at(segment);
        }
        else if (auto const* map = any_cast<AnyMap>(current))
        {
            // The pointer form of any_cast gives null for another type instead of throwing, so the
            // two container types can be tried in turn.
            current = &map->at(segment);
        }
        else if (auto const* vec = any_cast<std::vector<Any>>(current))
        {
            current = &(*vec)[ParseIndex(segment, vec->size(), key)];
        }
        else
        {
            throw std::invalid_argument("AtCompoundKey: the value before \"" + segment +
                                        "\" in key \"" + key + "\" is of type " +
                                        detail::GetDemangledName(current->Type()) +
                                        ", not an AnyMap or std::vector<Any>");
        }
        if (dot == std::string::npos)
        {
            return *current;
        }
        start = dot + 1;
    }
}

// A missing key, a bad index and a value that is no container all end in the default. The result
// is a copy, so unlike the other overload's it outlives changes to the map.
AnyMap::mapped_type AnyMap::AtCompoundKey(key_type const& key,
                                          mapped_type defaultValue) const noexcept
{
    try
    {
        return AtCompoundKey(key);
    }
    catch (...)
    {
        return defaultValue;
    }
}

// ---- rendering ----------------------------------------------------------------------------

std::ostream& any_value_to_string(std::ostream& o, AnyMap const& m)
{
    return detail::WriteMapString(o, m.begin(), m.end());
}

std::ostream& any_value_to_json(std::ostream& o, AnyMap const& m, std::uint8_t increment,
                                std::int32_t indent)
{
    return detail::WriteMapJson(o, m.begin(), m.end(), increment, indent);
}

std::ostream& any_value_to_cpp(std::ostream& o, AnyMap const& m, std::uint8_t increment,
                               std::int32_t indent)
{
    // Preset to the type that the switch does not name.
    char const* typeName = "UNORDERED_MAP_CASEINSENSITIVE_KEYS";
    switch (m.GetType())
    {
    case AnyMap::ORDERED_MAP:
        typeName = "ORDERED_MAP";
        break;
    case AnyMap::UNORDERED_MAP:
        typeName = "UNORDERED_MAP";
        break;
    default:
        break;
    }
    // With increment 4 and indent 4 the last three numbers are 8, 12 and 0; with both at 0 they
    // are all 0. The increment is promoted to int, so the subtraction can go below zero but does
    // not wrap.
    return detail::WriteMapCpp(o, m.begin(), m.end(), typeName, increment, indent + increment,
                               indent + 2 * increment, indent - increment);
}

} // namespace cppmicroservices
