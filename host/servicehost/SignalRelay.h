#pragma once

#include "hoststub/HostSide.h"

#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace servicehost
{

// Turns SIGINT, SIGTERM and SIGHUP into a shutdown request through the handle that the common
// library holds (hoststub::deliverShutdown) (SIGINT asks for stop, SIGTERM and SIGHUP for
// terminate; SIGHUP only when it was not ignored at start, as under nohup, where it keeps being
// ignored). The signals are taken by a thread of its own with sigwait, so no work is ever done in a
// signal handler. SIGQUIT is left alone: it keeps its default, a core dump.
//
// A request that comes before run has published its handle is held, and delivered from the
// signal thread as soon as the handle is there: the library's report of a published handle wakes
// the signal thread to try again (SIGUSR1 sent to that thread alone), so a person's Ctrl-C during
// start-up is never lost. SIGUSR1 also ends the thread when stop() asks for it.
class SignalRelay
{
public:
    // Blocks SIGINT, SIGTERM, SIGHUP and SIGUSR1 in the calling thread, so that every thread
    // started later inherits the mask and only the signal thread takes them. Call it in main before
    // any thread exists. Also ignores SIGPIPE: a closed stderr must not end the host.
    static void blockSignals();

    // Starts the signal thread; throws std::system_error when no thread can be had.
    SignalRelay();
    ~SignalRelay();
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    // For the run's observer: while a request is held, a published handle can take it now.
    void onEvent(const hoststub::RunEvent& event);

    // Ends the signal thread and joins it. Signals that come later stay blocked and pending.
    void stop();

private:
    void loop();
    template <typename Step>
    void guarded(Step step);
    void holdAndTry(hoststub::ShutdownRequest kind);
    void tryHeld();

    std::mutex m_mutex;
    bool m_stopping = false;
    std::optional<hoststub::ShutdownRequest> m_held;
    std::thread m_thread;
    pthread_t m_threadId{};
};

} // namespace servicehost
