#include "ShutdownSlot.h"

#include "hoststub/StandIn.h"

#include <mutex>
#include <utility>

namespace hoststub::detail
{

namespace
{

struct Slot
{
    std::mutex mutex;
    std::shared_ptr<nexa::Shutdown> handle;
    std::uint64_t owner = 0; // 0: none
};

// Never destroyed: a NexaCommon released while the process exits still gives its handle up.
Slot& slot()
{
    static Slot* const instance = new Slot;
    return *instance;
}

// Takes the handle out of the slot; it goes with the caller's copy, outside the lock, since it
// may be the last reference.
std::shared_ptr<nexa::Shutdown> takeLocked(Slot& s)
{
    s.owner = 0;
    return std::exchange(s.handle, nullptr);
}

} // namespace

void publishHandle(std::uint64_t owner, std::shared_ptr<nexa::Shutdown> handle)
{
    Slot& s = slot();
    std::shared_ptr<nexa::Shutdown> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::exchange(s.handle, std::move(handle));
        s.owner = owner;
    }
}

void giveUpHandle(std::uint64_t owner) noexcept
{
    if (owner == 0 || standin::keepsShutdownHandle())
    {
        return;
    }
    Slot& s = slot();
    std::shared_ptr<nexa::Shutdown> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.owner != owner)
        {
            return;
        }
        old = takeLocked(s);
    }
}

void forgetHandle() noexcept
{
    Slot& s = slot();
    std::shared_ptr<nexa::Shutdown> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = takeLocked(s);
    }
}

std::weak_ptr<nexa::Shutdown> publishedHandle()
{
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.handle;
}

} // namespace hoststub::detail
