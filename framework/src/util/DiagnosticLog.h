#ifndef CPPMICROSERVICES_SRC_DIAGNOSTICLOG_H
#define CPPMICROSERVICES_SRC_DIAGNOSTICLOG_H

#include <mutex>
#include <ostream>
#include <string>

namespace cppmicroservices
{

/// The framework's diagnostic texts, written when org.cppmicroservices.framework.log is true: to
/// the stream given to NewFramework, else to std::clog. Each message reads
/// "In <function> at <file>:<line> : <text>", with no newline added, as the library writes them.
class DiagnosticLog
{
public:
    DiagnosticLog(bool enabled, std::ostream* sink);

    DiagnosticLog(DiagnosticLog const&) = delete;
    DiagnosticLog& operator=(DiagnosticLog const&) = delete;

    bool Enabled() const { return enabled; }
    void Write(char const* function, char const* file, int line, std::string const& text) const;

private:
    bool const enabled;
    std::ostream* const sink;
    // Messages come from any thread; each is written whole.
    mutable std::mutex mutex;
};

} // namespace cppmicroservices

/// Builds the text only when the log is enabled.
#define CPPMICROSERVICES_DIAG(log, text)                                                           \
    do                                                                                             \
    {                                                                                              \
        if ((log).Enabled())                                                                       \
        {                                                                                          \
            (log).Write(__func__, __FILE__, __LINE__, (text));                                     \
        }                                                                                          \
    } while (false)

#endif
