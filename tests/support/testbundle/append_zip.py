#!/usr/bin/env python3
"""Appends a resource archive holding <name>/manifest.json (and optional extra entries) to a
built module, as the last build step. Also writes the broken variants the install tests use."""
import argparse
import io
import shutil
import sys
import zipfile


def archive(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def resource_archive():
    """A bundle "res" with resources of every kind: stored and deflated, nested, a folder
    without its own entry, names without or with several dots. Dated, so times are known."""
    entries = [
        ("res/", zipfile.ZIP_STORED, b""),
        ("res/manifest.json", zipfile.ZIP_DEFLATED, b'{"bundle.symbolic_name": "res"}'),
        ("res/data/", zipfile.ZIP_STORED, b""),
        ("res/data/text.txt", zipfile.ZIP_DEFLATED, b"hello\nworld\n" * 20),
        ("res/data/stored.bin", zipfile.ZIP_STORED, bytes(range(256))),
        ("res/data/archive.tar.gz", zipfile.ZIP_STORED, b"x"),
        ("res/data/sub/", zipfile.ZIP_STORED, b""),
        ("res/data/sub/deep.txt", zipfile.ZIP_DEFLATED, b"deep"),
        ("res/implicit/a.txt", zipfile.ZIP_DEFLATED, b"a"),
        ("res/empty.txt", zipfile.ZIP_STORED, b""),
        ("res/noext", zipfile.ZIP_STORED, b"n"),
        ("res/.hidden", zipfile.ZIP_STORED, b"h"),
    ]
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, method, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--module", required=True)
    p.add_argument("--name", required=True)
    p.add_argument("--manifest", required=True)
    p.add_argument("--variants-dir", help="folder for the broken copies used by install tests")
    a = p.parse_args()
    with open(a.manifest, "rb") as f:
        manifest = f.read()
    with open(a.module, "rb") as f:
        elf = f.read()
    good = archive([(a.name + "/", b""), (a.name + "/manifest.json", manifest)])
    with open(a.module, "ab") as f:
        f.write(good)
    if a.variants_dir:
        variants = {
            # An archive followed by more than the end-record search window of garbage.
            "trailing_garbage.so": elf + good + b"\0" * (70 * 1024),
            "no_manifest.so": elf + archive([(a.name + "/", b""), (a.name + "/other.txt", b"x")]),
            "bad_json.so": elf + archive([(a.name + "/manifest.json", b"{ not json")]),
            "no_zip.so": elf,
            "flat_zip.so": elf + archive([("manifest.json", manifest)]),
            "empty_name.so": elf + archive([(a.name + "/manifest.json", b'{"bundle.symbolic_name": ""}')]),
            "bad_version.so": elf + archive([(a.name + "/manifest.json",
                                              b'{"bundle.symbolic_name": "x", "bundle.version": "1.x"}')]),
            "two_bundles.so": elf + archive([("alpha/manifest.json", b'{"bundle.symbolic_name": "alpha"}'),
                                             ("beta/manifest.json", b'{"bundle.symbolic_name": "beta"}')]),
            "two_one_bad.so": elf + archive([("gamma/manifest.json", b'{"bundle.symbolic_name": "gamma"}'),
                                             ("delta/manifest.json", b'{"bundle.version": "1"}')]),
            "not_elf.so": archive([(a.name + "/manifest.json", manifest)]),
            # Bundles listed out of the order of their names.
            "unsorted_bundles.so": elf + archive([(n + "/manifest.json",
                                                   b'{"bundle.symbolic_name": "' + n.encode() + b'"}')
                                                  for n in ("zeta", "alpha", "Beta", "alpha_x")]),
            # 65,000 top-level folders without a manifest, not in the order of their names.
            "many_folders.zip": archive([("f%05d/" % ((i * 7919 + 5) % 65000), b"")
                                         for i in range(65000)]),
            "resources.so": elf + resource_archive(),
            # A component whose references are JSON nulls, beside one that is fine.
            "null_references.so": elf + archive([("nullrefs/manifest.json", b"""{
  "bundle.symbolic_name": "nullrefs",
  "scr": {"version": 1, "components": [
    {"implementation-class": "fwtest::Kept", "properties": {"mode": "kept"},
     "service": {"interfaces": ["fwtest::Greeter"]}},
    {"implementation-class": "fwtest::NullReferences", "properties": {"mode": "null_references"},
     "service": {"interfaces": ["fwtest::Greeter"]}, "references": [null]}]}}""")]),
            # Keys given twice (also in another case, also nested): the first value is kept.
            "duplicate_keys.so": elf + archive([("dup/manifest.json",
                                                 b'{"bundle.symbolic_name": "dup", "bundle.version": "1.0.0", '
                                                 b'"bundle.version": "2.0.0", "k": 1, "k": 2, "K": 3, '
                                                 b'"o": {"a": 1, "a": 2}, "o": {"b": 3}, '
                                                 b'"arr": [{"x": 1, "x": 2}]}')]),
        }
        for file_name, data in variants.items():
            with open(a.variants_dir + "/" + file_name, "wb") as f:
                f.write(data)
        shutil.copyfile(a.module, a.variants_dir + "/copy_of_bundle.so")
    return 0


if __name__ == "__main__":
    sys.exit(main())
