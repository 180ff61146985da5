#!/usr/bin/env python3
"""Writes copies of a bundle whose archive is linked in as its .us_resources section (a 64-bit
little-endian ELF file), each with the section or the file spoilt, or with a second archive, of
the bundle fwtest_appended, appended: the cases of how a bundle's archive is found."""

import argparse
import io
import os
import struct
import zipfile

SECTION = b".us_resources"


def section_header(data):
    """The offset of the .us_resources section header, and the section's offset and size."""
    (table,) = struct.unpack_from("<Q", data, 0x28)
    entry, count, names_index = struct.unpack_from("<HHH", data, 0x3A)
    (names,) = struct.unpack_from("<Q", data, table + names_index * entry + 0x18)
    for i in range(count):
        header = table + i * entry
        (name,) = struct.unpack_from("<I", data, header)
        if data[names + name:names + name + len(SECTION) + 1] == SECTION + b"\0":
            offset, size = struct.unpack_from("<QQ", data, header + 0x18)
            return header, offset, size
    raise SystemExit("no .us_resources section")


def appended_archive():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("fwtest_appended/manifest.json",
                   '{"bundle.symbolic_name": "fwtest_appended", "bundle.version": "2.0.0"}')
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    data = bytes(open(args.module, "rb").read())
    header, offset, size = section_header(data)
    appended = appended_archive()

    def with_section(new_offset=offset, new_size=size):
        copy = bytearray(data)
        struct.pack_into("<QQ", copy, header + 0x18, new_offset, new_size)
        return bytes(copy)

    zeroed = data[:offset] + bytes(size) + data[offset + size:]
    variants = {
        "section_and_appended.so": data + appended,
        "empty_section.so": with_section(new_size=0),
        "empty_section_appended.so": with_section(new_size=0) + appended,
        "corrupt_section.so": zeroed,
        "corrupt_section_appended.so": zeroed + appended,
        "truncated.so": data[:offset + size // 2],
        "section_past_the_end.so": with_section(new_offset=1 << 40),
        "section_too_long.so": with_section(new_size=1 << 40),
        "section_too_long_appended.so": with_section(new_size=1 << 40) + appended,
        "section_wrapping_around.so": with_section(new_offset=(1 << 64) - 16, new_size=32),
    }
    os.makedirs(args.out, exist_ok=True)
    for name, content in variants.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
