#ifndef DSLOCKS_DSLOCKS_H
#define DSLOCKS_DSLOCKS_H

#include <string>

namespace dslocks
{

/// What every component of the lock-order bundle provides and references, and what the tests
/// register: a node named by its property "name".
class Node
{
public:
    virtual ~Node() = default;
    virtual std::string Name() const = 0;
    /// The names of the nodes injected into its constructor, in reference order; "-" for none.
    virtual std::string Bound() const = 0;
};

} // namespace dslocks

#endif
