#pragma once

#include <cstdint>

// Record signatures and fixed sizes of the ZIP records that the bundle's archive uses.
namespace bundlepack::zip
{

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;

constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kEndRecordSize = 22;
// The end record may be followed by a comment of up to 65535 bytes.
constexpr std::uint32_t kEndRecordSearchSpan = kEndRecordSize + 0xFFFF;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionDeflate = 20;
// General-purpose flags: bit 0, encrypted; bit 3, sizes and CRC in a data descriptor after the
// data; bit 11, the name is UTF-8.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint32_t kAttributeDirectory = 0x10;

// The framework refuses manifests that inflate past this; refusing them here says so at build
// time instead of at installation.
constexpr std::uint32_t kMaxManifestSize = 1024 * 1024;

} // namespace bundlepack::zip
