#ifndef CPPMICROSERVICES_DS_MANAGER_WORKQUEUE_H
#define CPPMICROSERVICES_DS_MANAGER_WORKQUEUE_H

#include <deque>
#include <functional>

namespace cppmicroservices::ds
{

/// The framework and user calls that one component decided on, in the order it decided them.
/// Its owner guards it with its own lock and never holds that lock while a step runs. One thread
/// at a time runs the queue: whichever posts to it while it is idle runs it until it is empty
/// (see WorkRunner.h); a thread that finds it running leaves its steps to that thread and goes
/// on. So no thread ever waits for another to finish a component's calls, and no second thread
/// can run them out of order.
class WorkQueue
{
public:
    using Step = std::function<void()>;

    /// Under the owner's lock. True when the caller is to run the queue once it has released the
    /// lock: the queue was idle and is now the caller's to run.
    bool Post(Step step);
    /// Under the owner's lock: the next step, taken off the queue; an empty one when there is
    /// none, and then the queue is idle again.
    Step Next();

private:
    std::deque<Step> steps;
    bool running = false;
};

} // namespace cppmicroservices::ds

#endif
