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

} // namespace

RunOutcome runOnOwnThread(rcf::ApplicationService& service, std::vector<std::string> args)
{
    RunOutcome outcome;
    std::thread runner;
    try
    {
        runner = std::thread(
            [&service, &outcome, args = std::move(args)]() mutable
            {
                try
                {
                    outcome.code = service.run(std::move(args));
                }
                catch (const std::exception& error)
                {
                    outcome.error = "run threw: " + describe(error);
                }
                catch (...)
                {
                    outcome.error = "run threw an unknown exception";
                }
            });
    }
    catch (const std::system_error& error)
    {
        throw std::system_error(error.code(), "cannot start a thread for run");
    }
    runner.join();
    return outcome;
}

} // namespace servicehost
