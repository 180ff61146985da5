#include "manager/WorkRunner.h"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

namespace
{
// Enough for any cascade a bundle means to have; small enough that even a sanitizer's frames
// leave most of a thread's stack free.
constexpr int MaxNesting = 24;

// The runners on one thread: how many are nested, and where the innermost one takes the queues
// that are not to be run nested any deeper.
struct Nesting
{
    int depth = 0;
    std::vector<std::shared_ptr<WorkOwner>>* deferred = nullptr;
};

// Each thread's runners, by thread: this library is loaded with dlopen, where a thread_local
// would be dynamic TLS, which LeakSanitizer misreads at exit. Only the entry of a thread with a
// runner exists; the lock guards the map, and each thread alone touches its entry.
std::mutex nestingMutex;
std::unordered_map<std::thread::id, Nesting> nestings;

Nesting& ThisThread()
{
    std::lock_guard<std::mutex> lock(nestingMutex);
    return nestings[std::this_thread::get_id()];
}

// One runner more on this thread while it lives.
class NestingScope
{
public:
    NestingScope(Nesting& n, std::vector<std::shared_ptr<WorkOwner>>* deferred)
        : nesting(n), outer(n)
    {
        ++nesting.depth;
        nesting.deferred = deferred;
    }
    ~NestingScope()
    {
        nesting = outer;
        if (outer.depth == 0)
        {
            std::lock_guard<std::mutex> lock(nestingMutex);
            nestings.erase(std::this_thread::get_id());
        }
    }
    NestingScope(NestingScope const&) = delete;
    NestingScope& operator=(NestingScope const&) = delete;

private:
    Nesting& nesting;
    Nesting const outer;
};
} // namespace

void RunWork(std::shared_ptr<WorkOwner> owner)
{
    Nesting& nesting = ThisThread();
    if (nesting.depth >= MaxNesting)
    {
        nesting.deferred->push_back(std::move(owner));
        return;
    }
    std::vector<std::shared_ptr<WorkOwner>> deferred;
    NestingScope scope(nesting, &deferred);
    // The queues being run, the one on top first: a queue reached by a step goes on top, so that
    // it is done before the next step of the queue that reached it.
    std::vector<std::shared_ptr<WorkOwner>> running{std::move(owner)};
    while (!running.empty())
    {
        if (!running.back()->RunNextStep())
        {
            running.pop_back();
        }
        // In the order they were reached: the first on top.
        running.insert(running.end(), deferred.rbegin(), deferred.rend());
        deferred.clear();
    }
}

} // namespace cppmicroservices::ds
