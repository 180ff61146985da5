/*
 * Keeps one text per component in a mutex-guarded map, which Record extends and TakeJournal hands
 * over whole.
 */
#include "DsRefsJournal.h"

#include <mutex>

namespace dsrefs
{

namespace
{
std::mutex mutex;
std::map<std::string, std::string> entries;
} // namespace

void Record(std::string const& component, std::string const& entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto& text = entries[component];
    text += (text.empty() ? "" : " ") + entry;
}

std::map<std::string, std::string> TakeJournal()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::map<std::string, std::string> taken;
    // Emptied under the same lock, so no entry is lost or returned twice.
    taken.swap(entries);
    return taken;
}

} // namespace dsrefs
