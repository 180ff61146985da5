#pragma once

#include <cstddef>
#include <cstdint>

// The ZIP records of a bundle's resource archive, as the framework reads them and bundle-pack
// writes and checks them: signatures, sizes, where each field lies, the flags, methods and
// versions the archives use, and the limits both sides hold to. Every field is little-endian.
// Only what neither ZIP64 nor multi-disk archives need: both are refused.
namespace zipformat
{

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// Fixed parts; a name, an extra field and a comment of the lengths they give follow.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
// The ZIP64 locator, when there is one, lies just before the end record.
constexpr std::size_t kZip64LocatorSize = 20;

// The run of fields that the local and the central header share, from "version needed" to the
// extra field length; offsets within it.
namespace shared
{
constexpr std::size_t kVersionNeeded = 0;
constexpr std::size_t kFlags = 2;
constexpr std::size_t kMethod = 4;
constexpr std::size_t kTime = 6;
constexpr std::size_t kDate = 8;
constexpr std::size_t kCrc = 10;
constexpr std::size_t kCompressedSize = 14;
constexpr std::size_t kUncompressedSize = 18;
constexpr std::size_t kNameLength = 22;
constexpr std::size_t kExtraLength = 24;
constexpr std::size_t kSize = 26;
} // namespace shared

// Offsets from a local header's signature.
namespace local
{
constexpr std::size_t kShared = 4;
constexpr std::size_t kNameLength = kShared + shared::kNameLength;
constexpr std::size_t kExtraLength = kShared + shared::kExtraLength;
static_assert(kShared + shared::kSize == kLocalHeaderSize);
} // namespace local

// Offsets from a central header's signature.
namespace central
{
constexpr std::size_t kVersionMadeBy = 4;
constexpr std::size_t kShared = 6;
constexpr std::size_t kFlags = kShared + shared::kFlags;
constexpr std::size_t kMethod = kShared + shared::kMethod;
constexpr std::size_t kCrc = kShared + shared::kCrc;
constexpr std::size_t kCompressedSize = kShared + shared::kCompressedSize;
constexpr std::size_t kUncompressedSize = kShared + shared::kUncompressedSize;
constexpr std::size_t kNameLength = kShared + shared::kNameLength;
constexpr std::size_t kExtraLength = kShared + shared::kExtraLength;
constexpr std::size_t kCommentLength = 32;
constexpr std::size_t kDiskStart = 34;
constexpr std::size_t kInternalAttributes = 36;
constexpr std::size_t kExternalAttributes = 38;
constexpr std::size_t kLocalHeaderOffset = 42;
static_assert(kShared + shared::kSize == kCommentLength);
static_assert(kLocalHeaderOffset + 4 == kCentralHeaderSize);
} // namespace central

// Offsets from the end record's signature.
namespace end
{
constexpr std::size_t kDisk = 4;
constexpr std::size_t kCentralDisk = 6;
constexpr std::size_t kEntriesOnDisk = 8;
constexpr std::size_t kEntriesTotal = 10;
constexpr std::size_t kCentralSize = 12;
constexpr std::size_t kCentralOffset = 16;
constexpr std::size_t kCommentLength = 20;
static_assert(kCommentLength + 2 == kEndRecordSize);
} // namespace end

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
// "Version needed to extract": 1.0 for a stored entry, 2.0 for a deflated one.
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionDeflate = 20;
// General-purpose flags: bit 0, encrypted; bit 3, sizes and CRC in a data descriptor after the
// data; bit 11, the name is UTF-8.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// The MS-DOS folder attribute, in the low byte of the external attributes.
constexpr std::uint32_t kAttributeDirectory = 0x10;
// zlib's window bits for the raw deflate stream (no zlib header or trailer) that ZIP stores.
constexpr int kRawDeflateWindowBits = -15;

// A field that holds its largest value says that the real one is in a ZIP64 record.
constexpr std::uint16_t kZip64Count = 0xffff;
constexpr std::uint32_t kZip64Value = 0xffffffff;
// The end record is followed by a comment of up to 65535 bytes, so it lies in this many last
// bytes of the file.
constexpr std::size_t kEndRecordSearchSpan = kEndRecordSize + 0xffff;

// The largest manifest a bundle may carry: the framework refuses one that inflates past it, and
// bundle-pack refuses to write one, which says so at build time instead of at installation.
constexpr std::uint32_t kMaxManifestSize = 1024 * 1024;

} // namespace zipformat
