/*
 * Hands steps out in posting order; `running` stays set from the Post that returns true until Next
 * finds the queue empty.
 */
#include "manager/WorkQueue.h"

namespace cppmicroservices::ds
{

bool WorkQueue::Post(Step step)
{
    steps.push_back(std::move(step));
    if (running)
    {
        return false;
    }
    running = true;
    return true;
}

WorkQueue::Step WorkQueue::Next()
{
    if (steps.empty())
    {
        running = false;
        return Step();
    }
    Step step = std::move(steps.front());
    steps.pop_front();
    return step;
}

} // namespace cppmicroservices::ds
