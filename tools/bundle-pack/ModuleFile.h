#pragma once

#include <string>

namespace bundlepack
{

// The whole content of a file; throws Error naming the path and the system's reason.
std::string readFile(const std::string& path);

// Replaces `path` with `content` through a temporary file in the same folder and a rename, so a
// reader never sees half a file and a failure leaves the old file as it was. Keeps the mode of
// an existing file, otherwise uses `defaultMode`.
void replaceFile(const std::string& path, const std::string& content, unsigned defaultMode);

// Writes `archive` after the module's ELF image. Bytes already beyond the image (an archive of
// an earlier run) are dropped first, so running this again replaces the archive instead of
// stacking a second one.
void appendArchive(const std::string& modulePath, const std::string& archive);

} // namespace bundlepack
