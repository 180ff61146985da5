#ifndef DSREFS_DSREFSJOURNAL_H
#define DSREFS_DSREFSJOURNAL_H

#include <map>
#include <string>

#define DSREFS_JOURNAL_EXPORT __attribute__((visibility("default")))

namespace dsrefs
{

/// Appends one entry to a component's journal. Any thread.
DSREFS_JOURNAL_EXPORT void Record(std::string const& component, std::string const& entry);

/// Each component's entries since the last call, joined by single spaces; the journal is empty
/// afterwards.
DSREFS_JOURNAL_EXPORT std::map<std::string, std::string> TakeJournal();

/// Waits, at most `seconds`, until the component's entries not yet taken hold `entry`; false when
/// they did not by then.
DSREFS_JOURNAL_EXPORT bool WaitForEntry(std::string const& component, std::string const& entry,
                                        int seconds = 10);

} // namespace dsrefs

#endif
