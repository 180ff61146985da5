#ifndef CPPMICROSERVICES_DS_MANAGER_WORKRUNNER_H
#define CPPMICROSERVICES_DS_MANAGER_WORKRUNNER_H

#include <memory>

namespace cppmicroservices::ds
{

/// What RunWork runs: the owner of a WorkQueue, one step at a time.
class WorkOwner
{
public:
    virtual ~WorkOwner() = default;

    /// Runs the next step of the owner's queue, with no lock held; false when there was none and
    /// the queue is idle again. Never throws.
    virtual bool RunNextStep() = 0;
};

/// Runs `owner`'s queue, which the caller was given to run (WorkQueue::Post returned true), on
/// the calling thread until it is empty. A step's framework call reaches other components
/// synchronously, and their queues run nested inside that call, as the library's reactions do.
/// Past MaxNesting such levels on one thread, a queue reached is run instead right after the step
/// that reached it, by the innermost runner and before that step's own queue goes on: a cascade
/// through a chain of components, however long, then runs in bounded stack, and each queue still
/// runs in its order.
void RunWork(std::shared_ptr<WorkOwner> owner);

} // namespace cppmicroservices::ds

#endif
