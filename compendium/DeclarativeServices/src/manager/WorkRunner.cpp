#include "manager/WorkRunner.h"

#include <vector>

namespace cppmicroservices::ds
{

namespace
{
// Enough for any cascade a bundle means to have; small enough that even a sanitizer's frames
// leave most of a thread's stack free.
constexpr int MaxNesting = 24;

// The runners on this thread: how many are nested, and where the innermost one takes the queues
// that are not to be run nested any deeper.
struct Nesting
{
    int depth = 0;
    std::vector<std::shared_ptr<WorkOwner>>* deferred = nullptr;
};

thread_local Nesting t_nesting;

class NestingScope
{
public:
    explicit NestingScope(std::vector<std::shared_ptr<WorkOwner>>* deferred) : outer(t_nesting)
    {
        ++t_nesting.depth;
        t_nesting.deferred = deferred;
    }
    ~NestingScope() { t_nesting = outer; }
    NestingScope(NestingScope const&) = delete;
    NestingScope& operator=(NestingScope const&) = delete;

private:
    Nesting const outer;
};
} // namespace

void RunWork(std::shared_ptr<WorkOwner> owner)
{
    if (t_nesting.depth >= MaxNesting)
    {
        t_nesting.deferred->push_back(std::move(owner));
        return;
    }
    std::vector<std::shared_ptr<WorkOwner>> deferred;
    NestingScope scope(&deferred);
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
