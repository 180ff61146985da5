#ifndef CPPMICROSERVICES_SHRINKABLEMAP_H
#define CPPMICROSERVICES_SHRINKABLEMAP_H

#include "cppmicroservices/GlobalConfig.h"

#include <map>

namespace cppmicroservices
{

/// A view of a std::map that can be read and shrunk but not grown: what the framework hands a
/// hook so that it may take entries out. A default-constructed one views an empty map that
/// every default-constructed map of its type shares.
template <class Key, class T>
class ShrinkableMap
{
private:
    static std::map<Key, T> emptyContainer;

public:
    using container_type = std::map<Key, T>;
    using iterator = typename container_type::iterator;
    using const_iterator = typename container_type::const_iterator;
    using size_type = typename container_type::size_type;
    using key_type = typename container_type::key_type;
    using mapped_type = typename container_type::mapped_type;
    using value_type = typename container_type::value_type;
    using reference = typename container_type::reference;
    using const_reference = typename container_type::const_reference;

    ShrinkableMap() : container(emptyContainer) {}

    iterator begin() { return container.begin(); }
    const_iterator begin() const { return container.begin(); }
    iterator end() { return container.end(); }
    const_iterator end() const { return container.end(); }

    void erase(iterator pos) { container.erase(pos); }
    void erase(iterator first, iterator last) { container.erase(first, last); }
    size_type erase(Key const& key) { return container.erase(key); }

    bool empty() const { return container.empty(); }
    void clear() { container.clear(); }
    size_type size() const { return container.size(); }
    size_type max_size() const { return container.max_size(); }

    /// Inserts a missing key, which a shrinkable map should not: use at() or find().
    US_DEPRECATED T& operator[](Key const& key) { return container[key]; }

    T& at(Key const& key) { return container.at(key); }
    T const& at(Key const& key) const { return container.at(key); }
    size_type count(Key const& key) const { return container.count(key); }
    iterator find(Key const& key) { return container.find(key); }
    const_iterator find(Key const& key) const { return container.find(key); }

    std::pair<iterator, iterator> equal_range(Key const& key) { return container.equal_range(key); }
    std::pair<const_iterator, const_iterator> equal_range(Key const& key) const
    {
        return container.equal_range(key);
    }

    iterator lower_bound(Key const& key) { return container.lower_bound(key); }
    const_iterator lower_bound(Key const& key) const { return container.lower_bound(key); }
    iterator upper_bound(Key const& key) { return container.upper_bound(key); }
    const_iterator upper_bound(Key const& key) const { return container.upper_bound(key); }

private:
    friend class ServiceHooks;

    ShrinkableMap(container_type& c) : container(c) {}

    container_type& container;
};

template <class Key, class T>
std::map<Key, T> ShrinkableMap<Key, T>::emptyContainer;

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SHRINKABLEMAP_H
