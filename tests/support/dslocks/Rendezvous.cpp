/*
 * Lets armed parties wait for one another: one mutex guards all state, and the last to arrive
 * wakes the rest.
 */
#include "Rendezvous.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dslocks
{

namespace
{
std::mutex mutex;
std::condition_variable arrived;
std::set<std::string> armed;
std::set<std::string> waitingFor;
unsigned long round = 0;
} // namespace

void ArmRendezvous(std::set<std::string> const& parties)
{
    std::lock_guard<std::mutex> lock(mutex);
    armed = parties;
    waitingFor = parties;
    // Sends away waiters of an earlier arming, whose saved round no longer matches.
    ++round;
    arrived.notify_all();
}

void Arrive(std::string const& party)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Erasing makes an arming good for one arrival; a repeat passes straight through.
    if (armed.erase(party) == 0)
    {
        return;
    }
    waitingFor.erase(party);
    if (waitingFor.empty())
    {
        arrived.notify_all();
        return;
    }
    unsigned long const mine = round;
    // Bounded: a runtime that serialises the parties must not hang the test here.
    arrived.wait_for(lock, std::chrono::seconds(10),
                     [mine] { return round != mine || waitingFor.empty(); });
}

} // namespace dslocks
