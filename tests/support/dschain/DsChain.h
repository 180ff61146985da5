#ifndef DSCHAIN_DSCHAIN_H
#define DSCHAIN_DSCHAIN_H

#include <cstddef>

namespace dschain
{

/// What each link of the chain provides and references: link i is bound to link i + 1, and the
/// program registers the one past the last link itself.
class Link
{
public:
    virtual ~Link() = default;
    /// How many links hang below this one, itself included; the program's own link has 0.
    virtual std::size_t Length() const = 0;
};

} // namespace dschain

#endif
