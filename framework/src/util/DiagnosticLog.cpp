/*
 * Writes each message under a lock and flushes it at once, so it shows even without a newline.
 */
#include "util/DiagnosticLog.h"

#include <iostream>

namespace cppmicroservices
{

// The stream is borrowed and must outlive this object.
DiagnosticLog::DiagnosticLog(bool e, std::ostream* s) : enabled(e), sink(s ? s : &std::clog) {}

void DiagnosticLog::Write(char const* function, char const* file, int line,
                          std::string const& text) const
{
    std::lock_guard<std::mutex> lock(mutex);
    *sink << "In " << function << " at " << file << ":" << line << " : " << text;
    sink->flush();
}

} // namespace cppmicroservices
