/*
 * Keeps one string of space-separated entries per component behind a mutex; recording wakes the
 * waiters, and taking the journal empties it.
 */
#include "DsRefsJournal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

namespace dsrefs
{

namespace
{
std::mutex mutex;
std::condition_variable recorded;
std::map<std::string, std::string> entries;
} // namespace

void Record(std::string const& component, std::string const& entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto& text = entries[component];
    // The separator precedes each entry but the first: "ctor", then "Activate", gives "ctor
    // Activate".
    text += (text.empty() ? "" : " ") + entry;
    recorded.notify_all();
}

std::map<std::string, std::string> TakeJournal()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::map<std::string, std::string> taken;
    taken.swap(entries);
    return taken;
}

bool WaitForEntry(std::string const& component, std::string const& entry, int seconds)
{
    // Runs with the mutex held. Whole words are compared, so an entry containing a space is never
    // found.
    auto holds = [&]
    {
        std::istringstream words(entries[component]);
        for (std::string word; words >> word;)
        {
            if (word == entry)
            {
                return true;
            }
        }
        return false;
    };
    std::unique_lock<std::mutex> lock(mutex);
    return recorded.wait_for(lock, std::chrono::seconds(seconds), holds);
}

} // namespace dsrefs
