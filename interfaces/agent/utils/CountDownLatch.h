#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace agent::utils
{

// A one-way gate: wait blocks until countDown has been called as often as the initial count.
// Counting down an open latch leaves it open.
class CountDownLatch
{
public:
    explicit CountDownLatch(std::uint32_t count);
    ~CountDownLatch();

    CountDownLatch(const CountDownLatch&) = delete;
    CountDownLatch& operator=(const CountDownLatch&) = delete;

    void countDown();
    void wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    std::uint32_t m_count;
};

} // namespace agent::utils
