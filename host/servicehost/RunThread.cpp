#include "RunThread.h"

#include <boost/program_options/errors.hpp>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace servicehost
{

namespace
{

// Boost.Program_options fills its messages by replacing placeholders such as
// "%canonical_option%" with the option's name until none is left; an option named after a
// placeholder makes that replacement endless. Such an error is described without its message.
std::string describe(const std::exception& error)
{
    if (const auto* optionError =
            dynamic_cast<const boost::program_options::error_with_option_name*>(&error))
    {
        if (optionError->get_option_name().find('%') != std::string::npos)
        {
            return "the command line holds an option whose name is not a plain name";
        }
    }
    const char* message = error.what();
    return *message != '\0' ? message : "an exception without a message";
}

std::string describe(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(std::move(failure));
    }
    catch (const std::exception& error)
    {
        return "run threw: " + describe(error);
    }
    catch (...)
    {
        return "run threw an unknown exception";
    }
}

} // namespace

RunOutcome runOnOwnThread(rcf::ApplicationService& service, std::vector<std::string> args)
{
    RunOutcome outcome;
    std::exception_ptr failure;
    std::thread runner;
    try
    {
        runner = std::thread(
            [&service, &outcome, &failure, args = std::move(args)]() mutable
            {
                try
                {
                    outcome.code = service.run(std::move(args));
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
            });
    }
    catch (const std::system_error& error)
    {
        throw std::system_error(error.code(), "cannot start a thread for run");
    }
    runner.join();
    // Described here rather than on the runner: the message takes memory, and an exception
    // that left the runner would end the process instead of reaching the host's error report.
    if (failure)
    {
        outcome.error = describe(std::move(failure));
    }
    return outcome;
}

} // namespace servicehost
