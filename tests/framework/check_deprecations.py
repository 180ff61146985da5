#!/usr/bin/env python3
"""Compiles deprecated_calls.cpp against a CppMicroServices and checks that the compiler warns of a
deprecated declaration on exactly the lines marked "// deprecated": where the library warns, and
nowhere else. Warnings inside the library's own headers do not count.

Usage: check_deprecations.py --cxx COMPILER --includes DIR[;DIR...] SOURCE
"""
import argparse
import os
import re
import subprocess
import sys


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--cxx", required=True)
    p.add_argument("--includes", required=True, help="include folders, separated by ';'")
    p.add_argument("source")
    a = p.parse_args()
    source = os.path.realpath(a.source)
    with open(source) as f:
        lines = f.read().splitlines()
    marked = {n for n, line in enumerate(lines, 1) if re.search(r"//\s*deprecated\s*$", line)}
    flags = ["-std=c++17", "-fsyntax-only", "-Wdeprecated-declarations"]
    for folder in filter(None, a.includes.split(";")):
        flags += ["-I", folder]
    run = subprocess.run([a.cxx] + flags + [source], capture_output=True, text=True)
    if run.returncode != 0:
        print("the source does not compile:\n" + run.stderr[-4000:])
        return 1
    warned = set()
    pattern = re.compile(r"^(.*?):(\d+):\d+: warning: .*deprecated")
    for line in run.stderr.splitlines():
        m = pattern.match(line)
        if m and os.path.realpath(m.group(1)) == source:
            warned.add(int(m.group(2)))
    problems = []
    for n in sorted(marked - warned):
        problems.append("no deprecation warning on line %d: %s" % (n, lines[n - 1].strip()))
    for n in sorted(warned - marked):
        problems.append("a deprecation warning on line %d: %s" % (n, lines[n - 1].strip()))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("deprecation warnings on exactly the %d marked lines" % len(marked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
