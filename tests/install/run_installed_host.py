#!/usr/bin/env python3
"""Runs an installed service host as a person would: from its installed place, with no
LD_LIBRARY_PATH, until "servicehost: ready", then SIGTERM; it must stop with status 0 and must
have loaded the module installed beside it, not one of a build tree.

usage: run_installed_host.py SERVICEHOST --bundle-under DIR [--realm-id NAME] [--wait SECONDS]

Every wait is bounded by --wait (default 60 s); a host that outlives it is killed and the run
fails. Exits 0 on success, 1 on a failure, printing the host's lines either way.
"""

import argparse
import os
import signal
import sys

# The command-line tests' process wrapper: stderr read on a thread, bounded waits.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servicehost"))
from test_servicehost_cli import Host  # noqa: E402

READY = "servicehost: ready"
LOADED = "servicehost: installed bundle "
MODULE = LOADED + "com_tarvex_nexarcfvela "


def run(servicehost, realm, wait):
    """The host's stderr lines and a failure text (None when all went well)."""
    host = Host(["--realm-id", realm], executable=servicehost)
    try:
        if not host.wait_for_line(READY, timeout=wait):
            ended = host.proc.poll()
            if ended is not None:
                return host.text(), f'ended with status {ended} before "{READY}"'
            return host.text(), f'no "{READY}" line within {wait:g} s'
        host.send(signal.SIGTERM)
        status = host.finish(timeout=wait)
        if status != 0:
            return host.text(), f"exit status {status} after SIGTERM, expected 0"
        return host.text(), None
    except AssertionError:
        return host.text(), f"still running {wait:g} s after SIGTERM"
    finally:
        host.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("servicehost")
    parser.add_argument("--bundle-under", required=True,
                        help="the folder the loaded module must lie in (the installed tree)")
    parser.add_argument("--realm-id", default="ci")
    parser.add_argument("--wait", type=float, default=60.0)
    args = parser.parse_args()

    os.environ.pop("LD_LIBRARY_PATH", None)
    text, failure = run(args.servicehost, args.realm_id, args.wait)
    lines = text.splitlines()
    # The module must be the installed one; Declarative Services and Configuration Admin come
    # from whichever CppMicroServices package the host was built with.
    loaded = [line.rsplit(" from ", 1)[-1] for line in lines if line.startswith(MODULE)]
    under = os.path.realpath(args.bundle_under) + os.sep
    if failure is None and not loaded:
        failure = "the host reported no installed module"
    if failure is None and not os.path.realpath(loaded[0]).startswith(under):
        failure = f"the host loaded {loaded[0]}, not a module under {args.bundle_under}"

    for line in lines:
        print(f"  | {line}")
    if failure is not None:
        print(f"run_installed_host: {args.servicehost}: {failure}", file=sys.stderr)
        return 1
    print(f"run_installed_host: {args.servicehost}: ready, stopped by SIGTERM with status 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
