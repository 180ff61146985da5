#include "RunThread.h"

#include <exception>
#include <thread>
#include <utility>

namespace servicehost
{

RunOutcome runOnOwnThread(rcf::ApplicationService& service, std::vector<std::string> args)
{
    RunOutcome outcome;
    std::thread runner(
        [&service, &outcome, args = std::move(args)]() mutable
        {
            try
            {
                outcome.code = service.run(std::move(args));
            }
            catch (const std::exception& error)
            {
                outcome.error = error.what();
            }
            catch (...)
            {
                outcome.error = "unknown exception";
            }
        });
    runner.join();
    return outcome;
}

} // namespace servicehost
