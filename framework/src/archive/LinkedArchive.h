#ifndef CPPMICROSERVICES_SRC_ARCHIVE_LINKEDARCHIVE_H
#define CPPMICROSERVICES_SRC_ARCHIVE_LINKEDARCHIVE_H

#include "archive/ByteSource.h"
#include "archive/ZipArchive.h"

#include <memory>

namespace cppmicroservices::archive
{

// The section in which a bundle whose resources were linked in (LINK mode) carries its archive.
inline constexpr char LinkedResourcesSectionName[] = ".us_resources";

// The bytes of the ELF file's ".us_resources" section, or nullptr: for a file that is not ELF,
// has no such section, has one of no bytes or of type NOBITS, or whose headers or section do not
// lie inside the file. Reads the ELF and section headers only, each checked against the file's
// size before it is read; never throws for what the file holds.
std::shared_ptr<ByteSource const>
LinkedResourcesSection(std::shared_ptr<ByteSource const> const& file);

// The archive of a module file: the one in its ".us_resources" section where that holds a valid
// one, else the one at the end of the file. Throws ZipError when neither is there; when the
// section is there but holds none and nothing is appended, the fault is the section's.
ZipArchive OpenLinkedOrAppended(std::shared_ptr<ByteSource const> file);

} // namespace cppmicroservices::archive

#endif // CPPMICROSERVICES_SRC_ARCHIVE_LINKEDARCHIVE_H
