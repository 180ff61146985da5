#ifndef DSLOCKS_RENDEZVOUS_H
#define DSLOCKS_RENDEZVOUS_H

#include <set>
#include <string>

#define DSLOCKS_RENDEZVOUS_EXPORT __attribute__((visibility("default")))

namespace dslocks
{

/// The next arrival of each of `parties` waits until all of them arrived (at most 10 s), so that
/// the test can line up two threads at the same point. Replaces what was armed before.
DSLOCKS_RENDEZVOUS_EXPORT void ArmRendezvous(std::set<std::string> const& parties);

/// Called by the bundle's entry points; returns at once unless `party` is armed. Any thread.
DSLOCKS_RENDEZVOUS_EXPORT void Arrive(std::string const& party);

} // namespace dslocks

#endif
