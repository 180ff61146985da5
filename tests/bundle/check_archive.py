#!/usr/bin/env python3
"""Reads the resource archive at the end of the bundle module with Python's zipfile and with
plain struct reads of the headers, independently of bundle-pack, and checks every field the
bundle's archive must have. Exits 0 when all is well, 1 with one line per fault, 77 (skipped)
when zipfile or zlib is missing."""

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
    (NAME + "/manifest.json", 8, 20, 0),
    (NAME + "/", 0, 0, 0x10),
]
LOCAL = struct.Struct("<IHHHHHIIIHH")  # 30 bytes
CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")  # 46 bytes
END = struct.Struct("<IHHHHIIH")  # 22 bytes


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

    # The end record must be the file's last 22 bytes: no archive comment, nothing after it.
    end = END.unpack_from(data, len(data) - END.size)
    (signature, disk, cd_disk, on_disk, total, cd_size, cd_offset, comment_length) = end
    expect("end record signature", signature, 0x06054B50)
    expect("end record disk numbers", (disk, cd_disk), (0, 0))
    expect("end record entry counts", (on_disk, total), (2, 2))
    expect("end record comment length", comment_length, 0)
    end_offset = len(data) - END.size
    start = end_offset - (cd_offset + cd_size)
    if start < 0:
        print(f"{args.module}: central directory does not fit before the end record")
        return 1

    at = start + cd_offset
    central = []
    for index in range(total):
        fields = CENTRAL.unpack_from(data, at)
        (sig, made_by, needed, flags, method, mtime, mdate, crc, csize, usize, name_len,
         extra_len, comment_len, disk_start, internal, external, local_offset) = fields
        name = data[at + CENTRAL.size:at + CENTRAL.size + name_len].decode("utf-8")
        entry = f"entry {index + 1} ({name}) central"
        expect(entry + " signature", sig, 0x02014B50)
        expect(entry + " version made by", made_by, 0)
        expect(entry + " flags", flags, 0)
        expect(entry + " extra/comment lengths", (extra_len, comment_len), (0, 0))
        expect(entry + " disk start / internal attributes", (disk_start, internal), (0, 0))
        if index < len(EXPECTED):
            wanted_name, wanted_method, wanted_needed, wanted_external = EXPECTED[index]
            expect(entry + " name", name, wanted_name)
            expect(entry + " method", method, wanted_method)
            expect(entry + " version needed", needed, wanted_needed)
            expect(entry + " external attributes", external, wanted_external)
        central.append((name, needed, flags, method, mtime, mdate, crc, csize, usize,
                        local_offset))
        at += CENTRAL.size + name_len + extra_len + comment_len
    expect("central directory size", at - (start + cd_offset), cd_size)
    expect("end record follows the central directory", at, end_offset)

    next_local = start
    for index, (name, needed, flags, method, mtime, mdate, crc, csize, usize,
                local_offset) in enumerate(central):
        entry = f"entry {index + 1} ({name}) local"
        expect(entry + " offset", start + local_offset, next_local)
        fields = LOCAL.unpack_from(data, start + local_offset)
        (sig, l_needed, l_flags, l_method, l_mtime, l_mdate, l_crc, l_csize, l_usize, name_len,
         extra_len) = fields
        l_name = data[start + local_offset + LOCAL.size:
                      start + local_offset + LOCAL.size + name_len].decode("utf-8")
        expect(entry + " signature", sig, 0x04034B50)
        expect(entry + " fields equal the central header's",
               (l_name, l_needed, l_flags, l_method, l_mtime, l_mdate, l_crc, l_csize, l_usize),
               (name, needed, flags, method, mtime, mdate, crc, csize, usize))
        expect(entry + " extra length", extra_len, 0)
        next_local = start + local_offset + LOCAL.size + name_len + extra_len + csize
    expect("central directory follows the last entry", start + cd_offset, next_local)
    if len(central) == 2:
        expect("entry 2 CRC and sizes", central[1][6:9], (0, 0, 0))
        expect("both entries have the same time", central[0][4:6], central[1][4:6])

    # zipfile finds the archive behind the module by itself and inflates the manifest.
    with zipfile.ZipFile(args.module) as archive:
        infos = archive.infolist()
        expect("zipfile entry names", [info.filename for info in infos],
               [entry[0] for entry in EXPECTED])
        for info in infos:
            expect(info.filename + " create_system/create_version",
                   (info.create_system, info.create_version), (0, 0))
            expect(info.filename + " extra/comment", (info.extra, info.comment), (b"", b""))
        expect("zipfile archive comment", archive.comment, b"")
        expect("zipfile testzip", archive.testzip(), None)
        manifest_bytes = archive.read(NAME + "/manifest.json")
    expect("stored manifest equals the source file", manifest_bytes, source_manifest)
    if central:
        expect("manifest CRC-32", zlib.crc32(manifest_bytes), central[0][6])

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
