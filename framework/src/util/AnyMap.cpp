/*
 * Implements a map from strings to Any that is one of three standard containers, chosen at run
 * time: ordered, unordered, or unordered with case-insensitive keys. The containers share one
 * storage in which just the one named by the type tag is alive, so construction, destruction and
 * access all have to go by that tag, mostly through Visit. Iterators carry a matching tag and
 * forward to the underlying iterator it names. On top of this, AnyMap adds lookup by dotted path
 * through nested maps and vectors, and rendering as text, JSON and C++ source, which recurses
 * through the Any values.
 */
#include "cppmicroservices/AnyMap.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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
    LowerCase() : table(*__ctype_tolower_loc()) {}
    char operator()(char c) const
    {
        return static_cast<char>(table[static_cast<unsigned char>(c)]);
    }

private:
    std::int32_t const* table;
#else
    char operator()(char c) const
    {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
#endif
};
} // namespace

// Has to agree with any_map_ciequal: keys that compare equal must hash equal, or lookups would
// search the wrong bucket. "Ab" and "aB" both hash as "ab". A change to the folding in one needs
// the same change in the other.
std::size_t any_map_cihash::operator()(std::string const& key) const
{
    // FNV-1a over the lower-cased bytes, made as they are read: no lower-cased copy of the key.
    LowerCase const lower;
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : key)
    {
        hash ^= static_cast<unsigned char>(lower(c));
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool any_map_ciequal::operator()(std::string const& l, std::string const& r) const
{
    // Folding works byte by byte and keeps the length, so keys of different sizes can't match. The
    // check also keeps std::equal from reading past the end of r.
    if (l.size() != r.size())
    {
        return false;
    }
    LowerCase const lower;
    // Testing a == b first spares both table lookups for bytes that already match.
    return std::equal(l.begin(), l.end(), r.begin(),
                      [&lower](char a, char b) { return a == b || lower(a) == lower(b); });
}

} // namespace detail

namespace
{
// Applies `f` to the one map of the kind `type` in `storage` (an any_map's).
template <class Storage, class F>
decltype(auto) Visit(any_map::map_type type, Storage& storage, F&& f)
{
    // The result type is deduced from all three branches, so f must return the same type for each
    // container. The default branch stands for the case-insensitive map, since the constructors
    // accept no type beyond the three.
    switch (type)
    {
    case any_map::ORDERED_MAP:
        return f(storage.o);
    case any_map::UNORDERED_MAP:
        return f(storage.uo);
    default:
        return f(storage.uoci);
    }
}

// The member of `storage` that holds a Map.
template <class Map, class Storage>
auto& Member(Storage& storage)
{
    // Chosen at compile time from the container type, so a generic lambda that was given one map
    // can name the same member in another storage.
    if constexpr (std::is_same_v<Map, any_map::ordered_any_map>)
    {
        return storage.o;
    }
    else if constexpr (std::is_same_v<Map, any_map::unordered_any_map>)
    {
        return storage.uo;
    }
    else
    {
        return storage.uoci;
    }
}

// Constructs in `storage` the map of `type` from the one in `source` (copied or moved).
template <class Storage, class Source>
void ConstructFrom(any_map::map_type type, Storage& storage, Source&& source)
{
    // The storage must hold no live map at this point: placement new runs no destructor, so an
    // existing map would be overwritten without being released.
    Visit(type, source,
          [&storage](auto& map)
          {
              using Map = std::decay_t<decltype(map)>;
              // Constness decides between copy and move. The copy constructor passes a const
              // source, so map is const here; the move operations pass a non-const one, whose
              // contents may be taken.
              if constexpr (std::is_const_v<std::remove_reference_t<decltype(map)>>)
              {
                  new (&Member<Map>(storage)) Map(map);
              }
              else
              {
                  new (&Member<Map>(storage)) Map(std::move(map));
              }
          });
}

template <class Storage>
void Destroy(any_map::map_type type, Storage& storage)
{
    Visit(type, storage,
          [](auto& map)
          {
              using Map = std::decay_t<decltype(map)>;
              // The storage doesn't know which member is alive, so the destructor is called by
              // hand. Afterwards nothing may touch the storage until another map is constructed in
              // it.
              map.~Map();
          });
}

// Being noreturn lets Dereference end in this call without returning a value. The argument is the
// verb of the message, as in "cannot dereference an invalid iterator".
[[noreturn]] void ThrowInvalid(char const* what)
{
    throw std::logic_error(std::string("cannot ") + what + " an invalid iterator");
}

} // namespace

// Both iterators hold one underlying iterator per kind; `type` says which is in use.
template <class Reference, class Iterator>
Reference any_map::Dereference(Iterator const& it)
{
    // Only the tag is checked. An end iterator has a valid tag and passes, so keeping away from
    // end is up to the caller, as with the standard containers.
    switch (it.type)
    {
    case iterator_base::ORDERED:
        return *it.o;
    case iterator_base::UNORDERED:
        return *it.uo;
    case iterator_base::UNORDERED_CI:
        return *it.uoci;
    default:
        ThrowInvalid("dereference");
    }
}

template <class Iterator>
void any_map::Advance(Iterator& it)
{
    switch (it.type)
    {
    case iterator_base::ORDERED:
        ++it.o;
        break;
    case iterator_base::UNORDERED:
        ++it.uo;
        break;
    case iterator_base::UNORDERED_CI:
        ++it.uoci;
        break;
    default:
        ThrowInvalid("increment");
    }
}

template <class Iterator>
bool any_map::SamePosition(Iterator const& a, Iterator const& b)
{
    // The tags have to match before anything else is compared, because iterators of different
    // container types have no common ==.
    if (a.type != b.type)
    {
        return false;
    }
    switch (a.type)
    {
    case iterator_base::ORDERED:
        return a.o == b.o;
    case iterator_base::UNORDERED:
        return a.uo == b.uo;
    case iterator_base::UNORDERED_CI:
        return a.uoci == b.uoci;
    default:
        // With the same tag but none of the three kinds, neither iterator points into a map, so
        // they count as equal.
        return true;
    }
}

// ---- const_iter ---------------------------------------------------------------------------

any_map::const_iter::const_iter() : o(), uo(), uoci() {}

// Converts an iterator to its const form. All three underlying iterators can be copied whatever
// the tag, since the unused ones are value-initialized.
any_map::const_iter::const_iter(iter const& it)
    : iterator_base(it.type), o(it.o), uo(it.uo), uoci(it.uoci)
{
}

any_map::const_iter::reference any_map::const_iter::operator*() const
{
    return Dereference<reference>(*this);
}

any_map::const_iter::pointer any_map::const_iter::operator->() const
{
    // Goes through operator*, so an invalid iterator throws here too instead of yielding a
    // pointer.
    return &**this;
}

any_map::const_iter& any_map::const_iter::operator++()
{
    Advance(*this);
    return *this;
}

any_map::const_iter any_map::const_iter::operator++(int)
{
    // Copies the tag and all three underlying iterators, which makes the prefix form the cheaper
    // one in loops.
    const_iter previous(*this);
    ++*this;
    return previous;
}

bool any_map::const_iter::operator==(const_iter const& x) const
{
    return SamePosition(*this, x);
}

bool any_map::const_iter::operator!=(const_iter const& x) const
{
    return !(*this == x);
}

// ---- iter ---------------------------------------------------------------------------------

any_map::iter::iter() : o(), uo(), uoci() {}

any_map::iter::reference any_map::iter::operator*() const
{
    return Dereference<reference>(*this);
}

any_map::iter::pointer any_map::iter::operator->() const
{
    return &**this;
}

any_map::iter& any_map::iter::operator++()
{
    Advance(*this);
    return *this;
}

any_map::iter any_map::iter::operator++(int)
{
    iter previous(*this);
    ++*this;
    return previous;
}

bool any_map::iter::operator==(iter const& x) const
{
    return SamePosition(*this, x);
}

bool any_map::iter::operator!=(iter const& x) const
{
    return !(*this == x);
}

// The kind must name the argument that holds the real position; nothing here checks it. The
// Walking functions below keep the two in step.
any_map::iter::iter(iter_type kind, ordered_any_map::iterator o, unordered_any_map::iterator uo,
                    unordered_any_cimap::iterator uoci)
    : iterator_base(kind), o(o), uo(uo), uoci(uoci)
{
}

any_map::const_iter::const_iter(iter_type kind, ordered_any_map::const_iterator o,
                                unordered_any_map::const_iterator uo,
                                unordered_any_cimap::const_iterator uoci)
    : iterator_base(kind), o(o), uo(uo), uoci(uoci)
{
}

// The Walking functions pair an underlying iterator with its tag and value-initialize the other
// two. The overload, and with it the tag, follows from the argument's type.
any_map::iter any_map::Walking(ordered_any_map::iterator it)
{
    return iter(iterator_base::ORDERED, it, {}, {});
}

any_map::iter any_map::Walking(unordered_any_map::iterator it)
{
    return iter(iterator_base::UNORDERED, {}, it, {});
}

// A standard library may use the same iterator type for both unordered maps, and an overload of
// Walking could then not tell them apart. The separate name settles the tag.
any_map::iter any_map::WalkingCi(unordered_any_cimap::iterator it)
{
    return iter(iterator_base::UNORDERED_CI, {}, {}, it);
}

any_map::const_iter any_map::Walking(ordered_any_map::const_iterator it)
{
    return const_iter(iterator_base::ORDERED, it, {}, {});
}

any_map::const_iter any_map::Walking(unordered_any_map::const_iterator it)
{
    return const_iter(iterator_base::UNORDERED, {}, it, {});
}

any_map::const_iter any_map::WalkingCi(unordered_any_cimap::const_iterator it)
{
    return const_iter(iterator_base::UNORDERED_CI, {}, {}, it);
}

// ---- any_map ------------------------------------------------------------------------------

any_map::any_map(map_type type, std::initializer_list<value_type> l) : type(type)
{
    // Entries with equal keys collapse into one, and what counts as equal depends on the kind:
    // "Key" and "key" stay two entries except in the case-insensitive map.
    switch (type)
    {
    case ORDERED_MAP:
        new (&map.o) ordered_any_map(l);
        break;
    case UNORDERED_MAP:
        new (&map.uo) unordered_any_map(l);
        break;
    case UNORDERED_MAP_CASEINSENSITIVE_KEYS:
        new (&map.uoci) unordered_any_cimap(l);
        break;
    default:
        // Throwing from the constructor means that the destructor won't run, so Destroy is never
        // called on storage without a map.
        throw std::logic_error("invalid map type");
    }
}

any_map::any_map(ordered_any_map const& m) : type(ORDERED_MAP)
{
    new (&map.o) ordered_any_map(m);
}

any_map::any_map(ordered_any_map&& m) : type(ORDERED_MAP)
{
    new (&map.o) ordered_any_map(std::move(m));
}

any_map::any_map(unordered_any_map const& m) : type(UNORDERED_MAP)
{
    new (&map.uo) unordered_any_map(m);
}

any_map::any_map(unordered_any_map&& m) : type(UNORDERED_MAP)
{
    new (&map.uo) unordered_any_map(std::move(m));
}

any_map::any_map(unordered_any_cimap const& m) : type(UNORDERED_MAP_CASEINSENSITIVE_KEYS)
{
    new (&map.uoci) unordered_any_cimap(m);
}

any_map::any_map(unordered_any_cimap&& m) : type(UNORDERED_MAP_CASEINSENSITIVE_KEYS)
{
    new (&map.uoci) unordered_any_cimap(std::move(m));
}

any_map::any_map(any_map const& m) : type(m.type)
{
    // m.map is const here, which makes ConstructFrom copy. The tag was already set by the
    // initializer, as ConstructFrom relies on it.
    ConstructFrom(type, map, m.map);
}

// Moving a std::map or std::unordered_map leaves the source empty and usable.
any_map::any_map(any_map&& m) noexcept : type(m.type)
{
    ConstructFrom(type, map, std::move(m.map));
}

any_map& any_map::operator=(any_map const& m)
{
    if (this != &m)
    {
        // Copies before touching this map: if the copy throws, the old contents are intact. What
        // follows is the noexcept move assignment.
        any_map copy(m);
        *this = std::move(copy);
    }
    return *this;
}

any_map& any_map::operator=(any_map&& m) noexcept
{
    // Without this test a self-move would destroy the map and then construct from the destroyed
    // one.
    if (this != &m)
    {
        // The order matters: Destroy needs the old tag to pick the right destructor, and
        // ConstructFrom needs the new one. Going from ORDERED_MAP to UNORDERED_MAP, the std::map
        // is destroyed first and the std::unordered_map then built in the same storage.
        Destroy(type, map);
        type = m.type;
        ConstructFrom(type, map, std::move(m.map));
    }
    return *this;
}

any_map::~any_map()
{
    Destroy(type, map);
}

// The o_m, uo_m and uoci_m accessors don't look at the tag. The caller must know that the map is
// of that kind, as the other members hold no live object.
any_map::ordered_any_map& any_map::o_m()
{
    return map.o;
}

any_map::ordered_any_map const& any_map::o_m() const
{
    return map.o;
}

any_map::unordered_any_map& any_map::uo_m()
{
    return map.uo;
}

any_map::unordered_any_map const& any_map::uo_m() const
{
    return map.uo;
}

any_map::unordered_any_cimap& any_map::uoci_m()
{
    return map.uoci;
}

any_map::unordered_any_cimap const& any_map::uoci_m() const
{
    return map.uoci;
}

any_map::iter any_map::begin()
{
    // Written out instead of using Visit because the case-insensitive map needs WalkingCi for its
    // tag.
    switch (type)
    {
    case ORDERED_MAP:
        return Walking(map.o.begin());
    case UNORDERED_MAP:
        return Walking(map.uo.begin());
    default:
        return WalkingCi(map.uoci.begin());
    }
}

any_map::const_iter any_map::begin() const
{
    return cbegin();
}

any_map::const_iter any_map::cbegin() const
{
    switch (type)
    {
    case ORDERED_MAP:
        return Walking(map.o.cbegin());
    case UNORDERED_MAP:
        return Walking(map.uo.cbegin());
    default:
        return WalkingCi(map.uoci.cbegin());
    }
}

any_map::iter any_map::end()
{
    // Gives the same tag as begin, without which SamePosition would never report the end of a
    // loop.
    switch (type)
    {
    case ORDERED_MAP:
        return Walking(map.o.end());
    case UNORDERED_MAP:
        return Walking(map.uo.end());
    default:
        return WalkingCi(map.uoci.end());
    }
}

any_map::const_iter any_map::end() const
{
    return cend();
}

any_map::const_iter any_map::cend() const
{
    switch (type)
    {
    case ORDERED_MAP:
        return Walking(map.o.cend());
    case UNORDERED_MAP:
        return Walking(map.uo.cend());
    default:
        return WalkingCi(map.uoci.cend());
    }
}

bool any_map::empty() const
{
    return Visit(type, map, [](auto const& m) { return m.empty(); });
}

any_map::size_type any_map::size() const
{
    return Visit(type, map, [](auto const& m) { return m.size(); });
}

any_map::size_type any_map::count(key_type const& key) const
{
    // Keys are unique in all three containers, so the result is 0 or 1. In the case-insensitive
    // map, "Name" also counts an entry stored as "name".
    return Visit(type, map, [&](auto const& m) { return m.count(key); });
}

void any_map::clear()
{
    Visit(type, map, [](auto& m) { m.clear(); });
}

any_map::mapped_type& any_map::at(key_type const& key)
{
    // A missing key makes the container throw std::out_of_range. The explicit return type is
    // needed, since a lambda otherwise returns by value.
    return Visit(type, map, [&](auto& m) -> mapped_type& { return m.at(key); });
}

any_map::mapped_type const& any_map::at(key_type const& key) const
{
    // Without the explicit return type the lambda would return a copy, and this method a reference
    // to a temporary that is already gone.
    return Visit(type, map, [&](auto const& m) -> mapped_type const& { return m.at(key); });
}

any_map::mapped_type& any_map::operator[](key_type const& key)
{
    // Adds a default-constructed Any when the key is missing, so it can't serve as a mere lookup;
    // at, find and count leave the map unchanged.
    return Visit(type, map, [&](auto& m) -> mapped_type& { return m[key]; });
}

any_map::mapped_type& any_map::operator[](key_type&& key)
{
    // The key is moved from only if it is new to the map; for an existing entry it keeps its
    // value.
    return Visit(type, map, [&](auto& m) -> mapped_type& { return m[std::move(key)]; });
}

std::pair<any_map::iterator, bool> any_map::insert(value_type const& value)
{
    // An existing entry is left as it is: the iterator then points to it and the bool is false. In
    // the case-insensitive map, inserting "KEY" next to "key" changes neither the stored spelling
    // nor the value.
    switch (type)
    {
    case ORDERED_MAP:
    {
        auto r = map.o.insert(value);
        return {Walking(r.first), r.second};
    }
    case UNORDERED_MAP:
    {
        auto r = map.uo.insert(value);
        return {Walking(r.first), r.second};
    }
    default:
    {
        auto r = map.uoci.insert(value);
        return {WalkingCi(r.first), r.second};
    }
    }
}

any_map::const_iterator any_map::find(key_type const& key) const
{
    // For a missing key the container's end iterator is wrapped with the usual tag, so the result
    // compares equal to end().
    switch (type)
    {
    case ORDERED_MAP:
        return Walking(map.o.find(key));
    case UNORDERED_MAP:
        return Walking(map.uo.find(key));
    default:
        return WalkingCi(map.uoci.find(key));
    }
}

any_map::size_type any_map::erase(key_type const& key)
{
    return Visit(type, map, [&](auto& m) { return m.erase(key); });
}

bool any_map::operator==(any_map const& rhs) const
{
    // Maps of different kinds are unequal even with the same entries. The check must come first,
    // because Member below reads from rhs the container type that is alive in this map.
    if (type != rhs.type)
    {
        return false;
    }
    return Visit(type, map,
                 [&rhs](auto const& m)
                 {
                     using Map = std::decay_t<decltype(m)>;
                     return m == Member<Map>(rhs.map);
                 });
}

// ---- AnyMap -------------------------------------------------------------------------------

AnyMap::AnyMap(std::initializer_list<value_type> l) : any_map(UNORDERED_MAP_CASEINSENSITIVE_KEYS, l)
{
}
// The kind is fixed by the type argument or by the container passed in. An invalid type throws
// std::logic_error from any_map.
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

// The element of `vec` at `segment`, read as std::stoi reads it; a negative index counts from
// the end (-1 is the last element). `strictNegative` takes -size for missing as well.
Any const& Element(std::vector<Any> const& vec, std::string const& segment, bool strictNegative)
{
    // Parsing stops at the first character that isn't a digit, so "2x" reads as 2. A segment with
    // no number throws std::invalid_argument, and one too big for int throws std::out_of_range.
    int const index = std::stoi(segment);
    if (index >= 0)
    {
        return vec.at(static_cast<std::size_t>(index));
    }
    // Widened before the sign is flipped, since the negative of the smallest int doesn't fit an
    // int.
    auto const back = static_cast<std::size_t>(-static_cast<long long>(index));
    // With three elements, "-3" gives back = 3: the strict form rejects it, the other goes on to
    // vec.at(0).
    if (strictNegative && back >= vec.size())
    {
        throw std::out_of_range("AtCompoundKey: index " + segment + " out of range");
    }
    // With three elements, -1 gives at(2). For -4 the unsigned subtraction wraps to a huge index,
    // which at() turns into std::out_of_range.
    return vec.at(vec.size() - back);
}

Any const& Walk(AnyMap const& root, std::string const& key, bool strictNegative)
{
    // For "a.b.0", start is 1 and previous is "a"; the loop then takes "b" and "0". Without a dot,
    // substr takes the whole key and the loop is skipped. The key is split at each dot, so a root
    // entry whose own name contains a dot can't be reached this way.
    std::size_t start = key.find('.');
    std::string previous = key.substr(0, start);
    // Only a pointer moves along the path, so no Any is copied and the result refers into root's
    // own contents.
    Any const* current = &root.at(previous);
    while (start != std::string::npos)
    {
        std::size_t const dot = key.find('.', start + 1);
        std::string segment =
            key.substr(start + 1, dot == std::string::npos ? std::string::npos : dot - start - 1);
        // The pointer form of any_cast yields null on a type mismatch, so the held type can be
        // probed without exceptions.
        if (auto const* map = any_cast<AnyMap>(current))
        {
            current = &map->at(segment);
        }
        else if (auto const* vec = any_cast<std::vector<Any>>(current))
        {
            current = &Element(*vec, segment, strictNegative);
        }
        else
        {
            // Names the segment that couldn't be entered, not the one being looked up: if b holds
            // an int, "a.b.c" reports 'b'.
            throw std::invalid_argument("Unsupported Any type at '" + previous +
                                        "' for dotted get");
        }
        previous = std::move(segment);
        start = dot;
    }
    return *current;
}

} // namespace

AnyMap::mapped_type const& AnyMap::AtCompoundKey(key_type const& key) const
{
    // Failures reach the caller as exceptions: std::out_of_range for a missing key or index,
    // std::invalid_argument for a value that is no container or a segment that is no number. The
    // reference lasts as long as the entry it points to.
    return Walk(*this, key, false);
}

AnyMap::mapped_type AnyMap::AtCompoundKey(key_type const& key,
                                          mapped_type defaultValue) const noexcept
{
    try
    {
        // Returns a copy, made inside the try block, so a failure while copying also ends in the
        // default value.
        return Walk(*this, key, true);
    }
    catch (...)
    {
        return defaultValue;
    }
}

// ---- rendering ----------------------------------------------------------------------------

template <>
std::ostream& any_value_to_string(std::ostream& os, AnyMap const& m)
{
    // An entry with an empty Any makes ToString throw std::logic_error, so such a map has no text
    // form, though JSON and C++ output write null for it.
    return detail::WriteMapText(os, m.begin(), m.end(),
                                [&](auto const& entry)
                                { os << entry.first << " : " << entry.second.ToString(); });
}

template <>
std::ostream& any_value_to_json(std::ostream& os, AnyMap const& m, uint8_t const increment,
                                int32_t const indent)
{
    // Called with increment 4 and indent 4, this passes on 4 and 0 and renders nested values with
    // indent 8. With both at 0, all of them stay 0.
    return detail::WriteBlock(os, m.begin(), m.end(), "{", ", ", "}", increment, indent,
                              indent - increment,
                              [&](auto const& entry) {
                                  os << '"' << entry.first << "\" : "
                                     << entry.second.ToJSON(increment, indent + increment);
                              });
}

template <>
std::ostream& any_value_to_cpp(std::ostream& os, AnyMap const& m, uint8_t const increment,
                               int32_t const indent)
{
    // The text opens two braces, one for AnyMap and one for its entry list, which the "}}" below
    // closes. A new opening text has to keep that balance.
    char const* open = "AnyMap { UNORDERED_MAP_CASEINSENSITIVE_KEYS, {";
    switch (m.GetType())
    {
    case AnyMap::ORDERED_MAP:
        open = "AnyMap { ORDERED_MAP, {";
        break;
    case AnyMap::UNORDERED_MAP:
        open = "AnyMap { UNORDERED_MAP, {";
        break;
    default:
        break;
    }
    // The entries sit one level deeper than in JSON because of the second brace: 4 and 4 give 8
    // here, 0 for the last argument, and 12 for nested values.
    return detail::WriteBlock(os, m.begin(), m.end(), open, ", ", "}}", increment,
                              indent + increment, indent - increment,
                              [&](auto const& entry)
                              {
                                  os << "{\"" << entry.first << "\" , "
                                     << entry.second.ToCPP(increment, indent + 2 * increment)
                                     << '}';
                              });
}

} // namespace cppmicroservices
