#pragma once

#include <string>

namespace servicehost
{

// Writes "servicehost: <text>" as one line on stderr, in a single write so that lines from
// different threads never interleave. Control characters in `text` (an exception's message may
// carry a newline) are turned into spaces, so one report is always one line.
void report(const std::string& text);

// The same, as "servicehost: error: <text>".
void reportError(const std::string& text);

// Why the first report that could not be written failed (an errno value), or 0 when every
// report was written.
int firstReportWriteError();

} // namespace servicehost
