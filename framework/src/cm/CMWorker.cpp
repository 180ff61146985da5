#include "CMWorker.h"

namespace cppmicroservices::cm
{

namespace
{
thread_local bool onWorker = false;
}

CMWorker::CMWorker() = default;

std::shared_ptr<CMWorker> CMWorker::Create()
{
    auto worker = std::make_shared<CMWorker>();
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->thread = std::thread([worker] { worker->Run(); });
    worker->threadId = worker->thread.get_id();
    return worker;
}

CMWorker::~CMWorker()
{
    if (thread.joinable())
    {
        // Only the thread itself can drop the last reference while it is joinable.
        thread.detach();
    }
}

bool CMWorker::OnAnyWorkerThread()
{
    return onWorker;
}

bool CMWorker::OnWorkerThread() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return std::this_thread::get_id() == threadId;
}

void CMWorker::Execute(Item& item)
{
    try
    {
        item.task();
    }
    catch (...)
    {
        // Listener failures are handled inside the task; nothing may stop the queue.
    }
    item.done.set_value();
}

std::shared_future<void> CMWorker::Post(Task task, std::uint64_t& id)
{
    auto item = std::make_shared<Item>();
    item->task = std::move(task);
    std::shared_future<void> future = item->done.get_future().share();
    bool runHere = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        item->id = nextId++;
        id = item->id;
        if (stopping)
        {
            item->done.set_value();
            return future;
        }
        if (std::this_thread::get_id() == threadId)
        {
            runHere = true;
        }
        else
        {
            queue.push_back(item);
        }
    }
    if (runHere)
    {
        Execute(*item);
    }
    else
    {
        wake.notify_one();
    }
    return future;
}

void CMWorker::RunUntil(std::uint64_t id)
{
    for (;;)
    {
        std::shared_ptr<Item> item;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty() || queue.front()->id > id)
            {
                return;
            }
            item = queue.front();
            queue.pop_front();
        }
        Execute(*item);
    }
}

void CMWorker::Run()
{
    onWorker = true;
    {
        // Wait until Create has stored the thread id.
        std::lock_guard<std::mutex> lock(mutex);
    }
    for (;;)
    {
        std::shared_ptr<Item> item;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
            {
                return;
            }
            item = queue.front();
            queue.pop_front();
        }
        Execute(*item);
    }
}

void CMWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
    {
        if (OnWorkerThread())
        {
            // Stopped by one of its own tasks: the queue drains and the thread ends on its own,
            // holding the worker until then.
            thread.detach();
        }
        else
        {
            thread.join();
        }
    }
}

} // namespace cppmicroservices::cm
