#include "runtime/RuntimeWorker.h"

#include <system_error>

namespace cppmicroservices::ds
{

void RuntimeWorker::Run(Item& item)
{
    try
    {
        item.task();
        item.done.set_value();
    }
    catch (...)
    {
        item.done.set_exception(std::current_exception());
    }
}

std::shared_future<void> RuntimeWorker::Post(Task task)
{
    Item item{std::move(task), {}};
    std::shared_future<void> future = item.done.get_future().share();
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping)
    {
        item.done.set_value();
        return future;
    }
    if (!thread.joinable())
    {
        try
        {
            // The thread holds the worker, so that a Stop from one of its tasks leaves it whole.
            thread = std::thread([self = shared_from_this()] { self->RunThread(); });
        }
        catch (std::system_error const&)
        {
            lock.unlock();
            Run(item);
            return future;
        }
    }
    queue.push_back(std::move(item));
    wake.notify_one();
    return future;
}

void RuntimeWorker::RunThread()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty())
        {
            return;
        }
        Item item = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        Run(item);
        lock.lock();
    }
}

void RuntimeWorker::Stop()
{
    std::thread own;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        own = std::move(thread);
    }
    wake.notify_all();
    if (!own.joinable())
    {
        return;
    }
    if (own.get_id() == std::this_thread::get_id())
    {
        // Stopped by one of its own tasks: the thread runs the rest once the task returns, then
        // ends, holding the worker until then.
        own.detach();
        return;
    }
    own.join();
}

} // namespace cppmicroservices::ds
