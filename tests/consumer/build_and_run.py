#!/usr/bin/env python3
"""The consumer project's lane: configures, builds and tests tests/consumer/project against one
CppMicroServices package, optionally with another package's tools, through ctest
--build-and-test. With --extract, unpacks the library's tarball instead; with --install-from,
installs our package from a build tree. Exits 77 (skipped) when the package or the tarball is
not at hand."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tarfile

SKIPPED = 77
CONFIG = "share/cppmicroservices3/cmake/CppMicroServicesConfig.cmake"
TOOLS = ("usResourceCompiler3", "SCRCodeGen3")


def extract(archive, into):
    if not os.path.isfile(archive):
        print(f"skipped: no CppMicroServices tarball at {archive}")
        return SKIPPED
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    with tarfile.open(archive) as tar:
        tar.extractall(into)
    return 0


def install(build, config, cmake, into):
    shutil.rmtree(into, ignore_errors=True)
    return subprocess.call([cmake, "--install", build, "--config", config,
                            "--component", "CppMicroServices", "--prefix", into])


def package_config(args):
    if args.package_config:
        return args.package_config
    found = glob.glob(os.path.join(args.package_under, "*", CONFIG))
    return found[0] if len(found) == 1 else None


def tools_folder(args):
    if args.tools_under:
        found = glob.glob(os.path.join(args.tools_under, "*", "bin"))
        return found[0] if len(found) == 1 else os.path.join(args.tools_under, "*", "bin")
    return args.tools


def functions_folder(args):
    found = glob.glob(os.path.join(args.functions_under, "*", os.path.dirname(CONFIG)))
    return found[0] if len(found) == 1 else None


def build_and_run(args):
    config = package_config(args)
    if config is None or not os.path.isfile(config):
        print(f"skipped: no CppMicroServices package at {config or args.package_under}")
        return SKIPPED
    tools = []
    folder = tools_folder(args)
    if folder:
        if not all(os.path.isfile(os.path.join(folder, p)) for p in TOOLS):
            print(f"skipped: no {' and '.join(TOOLS)} in {folder}")
            return SKIPPED
        tools = [f"-DCONSUMER_TOOLS_DIR={os.path.abspath(folder)}"]
    if args.functions_under:
        functions = functions_folder(args)
        if functions is None:
            print(f"skipped: no CppMicroServices package under {args.functions_under}")
            return SKIPPED
        tools.append(f"-DCONSUMER_FUNCTIONS_DIR={os.path.abspath(functions)}")
    shutil.rmtree(args.build, ignore_errors=True)
    command = [
        args.ctest, "--build-and-test", args.source, args.build,
        "--build-generator", args.generator,
        "--build-project", "vela_library_consumer",
        "--build-options",
        f"-DCppMicroServices_DIR={os.path.dirname(config)}",
        f"-DCONSUMER_EXPECTED_CONFIG={config}",
        f"-DCMAKE_CXX_COMPILER={args.cxx}",
        "-DCMAKE_CXX_FLAGS=-pipe",
        *tools,
        "--test-command", args.ctest, "--output-on-failure",
    ]
    print(" ".join(command), flush=True)
    return subprocess.call(command)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extract", help="the library's tarball, to unpack into --into")
    parser.add_argument("--install-from", help="a build tree whose CppMicroServices package to install --into")
    parser.add_argument("--config")
    parser.add_argument("--cmake")
    parser.add_argument("--into")
    parser.add_argument("--source")
    parser.add_argument("--build")
    parser.add_argument("--generator")
    parser.add_argument("--cxx")
    parser.add_argument("--ctest")
    parser.add_argument("--package-config", help="the package's CppMicroServicesConfig.cmake")
    parser.add_argument("--package-under", help="a folder holding one extracted package")
    parser.add_argument("--tools", help="a folder with the usResourceCompiler3 and SCRCodeGen3 to use")
    parser.add_argument("--tools-under", help="a folder holding one extracted package, whose tools to use")
    parser.add_argument("--functions-under",
                        help="a folder holding one extracted package, whose bundle functions to use")
    args = parser.parse_args()
    if args.install_from:
        return install(args.install_from, args.config, args.cmake, args.into)
    if args.extract:
        return extract(args.extract, args.into)
    return build_and_run(args)


if __name__ == "__main__":
    sys.exit(main())
