// A chain of delayed components, written as the code generator writes them: link_NNNN provides
// dschain::Link and has one mandatory static reference, injected into its constructor, to the
// link named link_NNNN+1. A bundle is built with the entry points of the thousand
// DSCHAIN_THOUSAND (0 for link_0000 ... link_0999); its manifest says how many of them it
// declares. The exported dschain_live() counts the bundle's links alive.
#include "DsChain.h"

#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp"

#include <atomic>
#include <memory>
#include <vector>

// Stamps out pairs of exported create and delete functions whose instances all wrap the same
// class, so links differ only in their number and in the service they are given. Creation goes
// through one shared helper that builds the wrapper; the link inside reads its depth from the
// service passed to its constructor and keeps just that number. Links being built and destroyed
// adjust one counter, which an exported function reads. The macros at the end generate the
// numbered pairs by pasting digits.
CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace
{
// Atomic so that the count stays right when links are made and destroyed on different threads. It
// has internal linkage, so a chain spread over several bundles has one counter per bundle, and its
// total is their sum.
std::atomic<long> live{0};

class ChainLink final : public dschain::Link
{
public:
    // Depth is worked out once, from the bottom up: the link bound to the program's own link
    // (length 0) gets 1, the one above it 2, and so on. A null next also gives 0.
    explicit ChainLink(std::shared_ptr<dschain::Link> const& next)
        : length(next ? next->Length() + 1 : 0)
    {
        // Counted only after the length is set: if next->Length() throws, the destructor does not
        // run, so the count stays balanced.
        ++live;
    }
    ~ChainLink() override { --live; }
    ChainLink(ChainLink const&) = delete;
    ChainLink& operator=(ChainLink const&) = delete;

    std::size_t Length() const override { return length; }

private:
    // Storing the number keeps Length() from recursing down a chain that may be thousands of links
    // deep. The link itself holds no pointer to the next one.
    std::size_t const length;
};

namespace scd = cppmicroservices::service::component::detail;
using Instance = scd::ComponentInstanceImpl<ChainLink, std::tuple<dschain::Link>,
                                            std::shared_ptr<dschain::Link>>;

scd::ComponentInstance* NewLink()
{
    // Left empty because the one reference arrives through the constructor, under the name Next.
    std::vector<std::shared_ptr<scd::Binder<ChainLink>>> binders;
    // With nothrow, a failed allocation of the wrapper gives a null pointer instead of
    // std::bad_alloc.
    return new (std::nothrow) Instance({{"Next"}}, binders);
}
} // namespace

extern "C" US_ABI_EXPORT long dschain_live()
{
    return live;
}

// The delete function sits beside its create function, so an instance is freed by the bundle that
// allocated it; a null instance is harmless.
#define DSCHAIN_LINK(n)                                                                            \
    extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_link_##n()                        \
    {                                                                                              \
        return NewLink();                                                                          \
    }                                                                                              \
    extern "C" US_ABI_EXPORT void DeleteInstance_link_##n(scd::ComponentInstance* instance)        \
    {                                                                                              \
        delete instance;                                                                           \
    }
// Digits are pasted as text, so leading zeros survive: 0, then 04, 042 and 0427 ends in
// NewInstance_link_0427.
#define DSCHAIN_LINKS_10(p)                                                                        \
    DSCHAIN_LINK(p##0)                                                                             \
    DSCHAIN_LINK(p##1)                                                                             \
    DSCHAIN_LINK(p##2)                                                                             \
    DSCHAIN_LINK(p##3)                                                                             \
    DSCHAIN_LINK(p##4)                                                                             \
    DSCHAIN_LINK(p##5)                                                                             \
    DSCHAIN_LINK(p##6)                                                                             \
    DSCHAIN_LINK(p##7)                                                                             \
    DSCHAIN_LINK(p##8)                                                                             \
    DSCHAIN_LINK(p##9)
#define DSCHAIN_LINKS_100(p)                                                                       \
    DSCHAIN_LINKS_10(p##0)                                                                         \
    DSCHAIN_LINKS_10(p##1)                                                                         \
    DSCHAIN_LINKS_10(p##2)                                                                         \
    DSCHAIN_LINKS_10(p##3)                                                                         \
    DSCHAIN_LINKS_10(p##4)                                                                         \
    DSCHAIN_LINKS_10(p##5)                                                                         \
    DSCHAIN_LINKS_10(p##6)                                                                         \
    DSCHAIN_LINKS_10(p##7)                                                                         \
    DSCHAIN_LINKS_10(p##8)                                                                         \
    DSCHAIN_LINKS_10(p##9)
#define DSCHAIN_LINKS_1000(p)                                                                      \
    DSCHAIN_LINKS_100(p##0)                                                                        \
    DSCHAIN_LINKS_100(p##1)                                                                        \
    DSCHAIN_LINKS_100(p##2)                                                                        \
    DSCHAIN_LINKS_100(p##3)                                                                        \
    DSCHAIN_LINKS_100(p##4)                                                                        \
    DSCHAIN_LINKS_100(p##5)                                                                        \
    DSCHAIN_LINKS_100(p##6)                                                                        \
    DSCHAIN_LINKS_100(p##7)                                                                        \
    DSCHAIN_LINKS_100(p##8)                                                                        \
    DSCHAIN_LINKS_100(p##9)

// Only the thousand of links this bundle declares: the compiler sees the number first.
#define DSCHAIN_EXPAND(links, thousand) links(thousand)
// Passing the number through one more macro matters because ## does not expand its operands: used
// directly, DSCHAIN_LINKS_1000 would paste the name into DSCHAIN_THOUSAND0. The value must be a
// bare digit, since parentheses or a suffix would spoil the pasted names.
DSCHAIN_EXPAND(DSCHAIN_LINKS_1000, DSCHAIN_THOUSAND)
