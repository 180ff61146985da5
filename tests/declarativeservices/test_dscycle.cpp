// Two delayed components that bind each other: cycle_p and cycle_q, each with a 0..1 static
// greedy reference to the other. Got from two threads at once, each activation binds the other
// component while that one is being activated on the other thread. The library deadlocks there
// (and even on one thread). Ours gives each caller a working service: the activation that would
// close the wait cycle takes the other as unavailable, so exactly one of the two has the other
// bound.
#include "BoundedChild.h"
#include "LockOrderHost.h"
#include "Rendezvous.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
using lockordertest::LockOrderHost;

// What the two callers got: empty when both are working nodes, one bound to the other; else
// what is wrong.
std::string checkPair(const std::shared_ptr<dslocks::Node>& p,
                      const std::shared_ptr<dslocks::Node>& q)
{
    if (!p || !q)
    {
        return std::string("no ") + (p ? "Q" : "P");
    }
    if (p->Name() != "P" || q->Name() != "Q")
    {
        return "got " + p->Name() + " and " + q->Name();
    }
    const bool pBound = p->Bound() == "Q";
    const bool qBound = q->Bound() == "P";
    if (pBound == qBound)
    {
        return "P bound " + p->Bound() + ", Q bound " + q->Bound();
    }
    return std::string();
}

// Both activations begin, on two threads, before either binds the other.
int getBothWhileBothActivate()
{
    LockOrderHost host(DSCYCLE_BUNDLE_PATH);
    host.bundle.Start();
    dslocks::ArmRendezvous({"cycle_p", "cycle_q"});
    std::shared_ptr<dslocks::Node> p;
    std::shared_ptr<dslocks::Node> q;
    lockordertest::runTogether([&] { p = host.get("P"); }, [&] { q = host.get("Q"); });
    const std::string wrong = checkPair(p, q);
    if (!wrong.empty())
    {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        return 1;
    }
    return 0;
}

TEST(DsCycle, ComponentsThatBindEachOtherAreGotFromTwoThreadsAtOnce)
{
    EXPECT_TRUE(velatest::runInChild(getBothWhileBothActivate));
}

// The first one got binds the other, which is made first, without it.
int getOneAfterTheOther()
{
    LockOrderHost host(DSCYCLE_BUNDLE_PATH);
    host.bundle.Start();
    auto p = host.get("P");
    auto q = host.get("Q");
    const std::string wrong = checkPair(p, q);
    if (!wrong.empty() || p->Bound() != "Q")
    {
        std::fprintf(stderr, "%s\n", wrong.empty() ? "P is not bound to Q" : wrong.c_str());
        return 1;
    }
    return 0;
}

TEST(DsCycle, ComponentsThatBindEachOtherAreGotFromOneThread)
{
    EXPECT_TRUE(velatest::runInChild(getOneAfterTheOther));
}

// The same two threads, released together, many times, each round in a fresh start of the bundle.
TEST(DsCycle, ComponentsThatBindEachOtherNeverDeadlockOnTwoThreads)
{
    LockOrderHost host(DSCYCLE_BUNDLE_PATH);
    for (int round = 0; round < 300; ++round)
    {
        host.bundle.Start();
        std::shared_ptr<dslocks::Node> p;
        std::shared_ptr<dslocks::Node> q;
        lockordertest::runTogether([&] { p = host.get("P"); }, [&] { q = host.get("Q"); });
        ASSERT_EQ(checkPair(p, q), "") << "round " << round;
        host.bundle.Stop();
    }
}

} // namespace
