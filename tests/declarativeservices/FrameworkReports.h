#pragma once

// What the Declarative Services tests read of the framework's reports.

#include "cppmicroservices/FrameworkEvent.h"

#include <exception>
#include <string>

namespace dstest
{

// What our Declarative Services reports through the framework and std::clog (the library's own
// logs to a log service instead, so these checks hold only for ours).
#if defined(VELA_OWN_CPPMICROSERVICES)
inline constexpr bool checkOurReports = true;
#else
inline constexpr bool checkOurReports = false;
#endif

// An event's message followed by the text of the exception it carries.
inline std::string EventText(cppmicroservices::FrameworkEvent const& e)
{
    std::string text = e.GetMessage();
    if (auto thrown = e.GetThrowable())
    {
        try
        {
            std::rethrow_exception(thrown);
        }
        catch (std::exception const& ex)
        {
            text += ": " + std::string(ex.what());
        }
        catch (...)
        {
        }
    }
    return text;
}

} // namespace dstest
