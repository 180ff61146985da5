#ifndef CPPMICROSERVICES_SHRINKABLEVECTOR_H
#define CPPMICROSERVICES_SHRINKABLEVECTOR_H

#include "cppmicroservices/GlobalConfig.h"

#include <vector>

namespace cppmicroservices
{

/// A view of a std::vector that can be read and shrunk but not grown: what the framework hands a
/// hook so that it may take elements out. A default-constructed one views an empty vector that
/// every default-constructed vector of its type shares.
template <class E>
class ShrinkableVector
{
private:
    static std::vector<E> emptyVector;

public:
    using container_type = std::vector<E>;
    using iterator = typename container_type::iterator;
    using const_iterator = typename container_type::const_iterator;
    using size_type = typename container_type::size_type;
    using reference = typename container_type::reference;
    using const_reference = typename container_type::const_reference;
    using value_type = typename container_type::value_type;

    ShrinkableVector() : container(emptyVector) {}

    iterator begin() { return container.begin(); }
    const_iterator begin() const { return container.begin(); }
    iterator end() { return container.end(); }
    const_iterator end() const { return container.end(); }

    reference front() { return container.front(); }
    const_reference front() const { return container.front(); }
    reference back() { return container.back(); }
    const_reference back() const { return container.back(); }

    iterator erase(iterator pos) { return container.erase(pos); }
    iterator erase(iterator first, iterator last) { return container.erase(first, last); }
    void pop_back() { container.pop_back(); }

    bool empty() const { return container.empty(); }
    void clear() { container.clear(); }
    size_type size() const { return container.size(); }

    reference at(size_type pos) { return container.at(pos); }
    const_reference at(size_type pos) const { return container.at(pos); }

    /// Unchecked: use at().
    US_DEPRECATED const_reference operator[](size_type i) const { return container[i]; }
    US_DEPRECATED reference operator[](size_type i) { return container[i]; }

private:
    friend class BundleHooks;
    friend class ServiceHooks;

    ShrinkableVector(container_type& c) : container(c) {}

    container_type& container;
};

template <class E>
std::vector<E> ShrinkableVector<E>::emptyVector;

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SHRINKABLEVECTOR_H
