#!/usr/bin/env python3
"""Reads the resource archive at the end of the bundle module with Python's zipfile, independently
of the C++ readers and writer, and checks every field the bundle's archive must have. Exits 0
when all is well, 1 with one line per fault, 77 (skipped) when zipfile or zlib is missing.

zipfile reads the central directory and the data; what it reads but does not tell is read here
by hand, and only that: the end record (that it ends the file, its disk numbers and entry
counts, where the central directory lies) and each local header (zipfile checks only its
signature and name)."""

import argparse
import json
import struct
import sys

try:
    import zipfile
    import zlib
except ImportError as error:  # pragma: no cover - depends on the Python build
    print(f"skipped: {error}")
    sys.exit(77)

NAME = "com_tarvex_nexarcfvela"
EXPECTED = [
    # name, method, version needed, external attributes
    (NAME + "/manifest.json", zipfile.ZIP_DEFLATED, 20, 0),
    (NAME + "/", zipfile.ZIP_STORED, 0, 0x10),
]
LOCAL = struct.Struct("<4sHHHHHIIIHH")  # 30 bytes, from the signature to the extra length
END = struct.Struct("<4sHHHHIIH")  # 22 bytes, no comment


def dos_date_time(date, time):
    """A DOS date and time as zipfile's date_time gives them."""
    return ((date >> 9) + 1980, (date >> 5) & 0xF, date & 0x1F,
            time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2)


def read_with_zipfile(path, expect):
    """The entries as zipfile finds them behind the module, each field checked, and the manifest
    inflated (zipfile checks its CRC-32 and that the local header names the entry)."""
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        expect("entry names", [info.filename for info in infos], [entry[0] for entry in EXPECTED])
        for info, (_, method, needed, external) in zip(infos, EXPECTED):
            entry = info.filename
            expect(entry + " version made by", (info.create_system, info.create_version), (0, 0))
            expect(entry + " version needed", info.extract_version, needed)
            expect(entry + " flags", info.flag_bits, 0)
            expect(entry + " method", info.compress_type, method)
            expect(entry + " disk start / internal attributes", (info.volume, info.internal_attr),
                   (0, 0))
            expect(entry + " external attributes", info.external_attr, external)
            expect(entry + " extra/comment", (info.extra, info.comment), (b"", b""))
        expect("archive comment", archive.comment, b"")
        expect("testzip", archive.testzip(), None)
        manifest_bytes = archive.read(NAME + "/manifest.json")
    return infos, manifest_bytes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--manifest", required=True, help="the source manifest.json")
    args = parser.parse_args()
    data = open(args.module, "rb").read()
    source_manifest = open(args.manifest, "rb").read()
    faults = []

    def expect(what, found, wanted):
        if found != wanted:
            faults.append(f"{what}: found {found!r}, expected {wanted!r}")

    try:
        infos, manifest_bytes = read_with_zipfile(args.module, expect)
    except (zipfile.BadZipFile, KeyError, zlib.error) as error:
        print(f"{args.module}: zipfile: {error}")
        return 1
    expect("stored manifest equals the source file", manifest_bytes, source_manifest)
    if len(infos) == 2:
        expect("entry 2 CRC and sizes", (infos[1].CRC, infos[1].compress_size, infos[1].file_size),
               (0, 0, 0))
        expect("both entries have the same time", infos[0].date_time, infos[1].date_time)

    # The end record must be the file's last 22 bytes: no archive comment, nothing after it.
    end_offset = len(data) - END.size
    (signature, disk, cd_disk, on_disk, total, cd_size, cd_offset,
     comment_length) = END.unpack_from(data, end_offset)
    expect("end record signature", signature, b"PK\x05\x06")
    expect("end record disk numbers", (disk, cd_disk), (0, 0))
    expect("end record entry counts", (on_disk, total), (len(infos), len(infos)))
    expect("end record comment length", comment_length, 0)
    start = end_offset - (cd_offset + cd_size)

    # The local headers lie back to back from the archive's start, each with the fields of its
    # central header, and the central directory follows the last entry's data.
    next_local = start
    for info in infos:
        entry = info.filename + " local header"
        expect(entry + " offset", info.header_offset, next_local)
        if info.header_offset + LOCAL.size > len(data):
            faults.append(f"{entry} lies outside the file")
            break
        (sig, needed, flags, method, mtime, mdate, crc, csize, usize, name_length,
         extra_length) = LOCAL.unpack_from(data, info.header_offset)
        expect(entry + " signature", sig, b"PK\x03\x04")
        expect(entry + " fields equal the central header's",
               (needed, flags, method, dos_date_time(mdate, mtime), crc, csize, usize),
               (info.extract_version, info.flag_bits, info.compress_type, info.date_time,
                info.CRC, info.compress_size, info.file_size))
        expect(entry + " extra length", extra_length, 0)
        next_local = info.header_offset + LOCAL.size + name_length + extra_length + csize
    expect("central directory follows the last entry", start + cd_offset, next_local)

    manifest = json.loads(manifest_bytes.decode("utf-8"))
    expect("bundle.symbolic_name", manifest.get("bundle.symbolic_name"), NAME)
    expect("bundle.activator", manifest.get("bundle.activator"), False)
    vendor = manifest.get("bundle.vendor")
    if not isinstance(vendor, str) or not vendor:
        faults.append(f"bundle.vendor: found {vendor!r}, expected a non-empty string")
    expect("top-level keys", sorted(manifest),
           sorted(["bundle.symbolic_name", "bundle.activator", "bundle.vendor", "tx", "scr"]))
    scr = manifest.get("scr", {})
    expect("scr.version", (type(scr.get("version")), scr.get("version")), (int, 1))
    components = scr.get("components", [])
    expect("scr.components count", len(components), 1)
    if components:
        component = components[0]
        expect("implementation-class", component.get("implementation-class"),
               "nexa::rcf::vela::NexaVelaDaemon")
        expect("configuration-pid", component.get("configuration-pid"),
               ["tarvexservicehost::rcf::vela"])
        expect("configuration-policy", component.get("configuration-policy"), "require")
        expect("inject-references", component.get("inject-references"), True)
        expect("properties", component.get("properties"), {"mode": "vela"})
        expect("references", component.get("references"),
               [{"interface": "cppmicroservices::service::cm::ConfigurationAdmin",
                 "name": "ConfigurationAdmin"}])
        expect("service", component.get("service"),
               {"interfaces": ["rcf::ApplicationService"], "scope": "singleton"})
    tx = manifest.get("tx", {})
    folder = "pelmarconnector/serviceprocess/rcf/vela"
    expect("tx", tx, {
        "clientdir": folder,
        "component": {"attributes": "released", "name": folder, "type": "software"},
        "installpath": "bin/win64/tarvexservicehost/rcf/" + folder + "/libtxnexarcfvela.dll",
        "module": {"name": "libtxnexarcfvela"},
    })

    for fault in faults:
        print(f"{args.module}: {fault}")
    if faults:
        return 1
    print(f"{args.module}: archive OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
