#!/usr/bin/env python3
"""Memory figures: the module's file size, and the resident memory of a running servicehost
against an idle framework process.

Usage: memory.py BIN_DIR OUT_JSON
"""
import json
import os
import signal
import subprocess
import sys
import threading

TIMEOUT = 20.0


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for process {pid}")


def wait_for_line(stream, marker):
    """Reads lines until one contains `marker`; False at end of stream or after TIMEOUT."""
    found = threading.Event()
    lines = []

    def reader():
        for raw in stream:
            line = raw.decode(errors="replace")
            lines.append(line)
            if marker in line:
                found.set()
                return

    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    thread.join(TIMEOUT)
    return found.is_set(), "".join(lines[-5:])


def finish(process, stop):
    stop(process)
    try:
        process.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def rss_when_ready(command, ready_line, stream, stop, **popen):
    """Starts `command`, waits for `ready_line` on its `stream` ("stdout" or "stderr"), returns
    its resident memory then, and ends it with `stop`."""
    process = subprocess.Popen(command, **popen)
    try:
        ready, tail = wait_for_line(getattr(process, stream), ready_line)
        if not ready:
            raise RuntimeError(f"{command[0]} did not report ready: {tail.strip()}")
        return rss_kib(process.pid)
    finally:
        finish(process, stop)


def idle_framework(binary):
    return rss_when_ready([binary], "ready", "stdout", lambda p: p.stdin.close(),
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)


def running_servicehost(binary):
    # A realm of its own, so that no other host of this user holds it.
    return rss_when_ready([binary, "--realm-id", f"bench-memory-{os.getpid()}"],
                          "servicehost: ready", "stderr",
                          lambda p: p.send_signal(signal.SIGTERM),
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, out_path = argv[1], argv[2]
    result = {"errors": []}
    module = os.path.join(bin_dir, "libtxnexarcfvela.so")
    if os.path.exists(module):
        result["module_file_bytes"] = os.path.getsize(module)
    else:
        result["errors"].append(f"no module at {module}")
    probes = (("idle_framework_rss_kib", idle_framework, "vela_bench_idle_framework"),
              ("servicehost_rss_kib", running_servicehost, "servicehost"))
    for key, probe, name in probes:
        binary = os.path.join(bin_dir, name)
        if not os.path.exists(binary):
            result["errors"].append(f"no {name} in {bin_dir}")
            continue
        try:
            result[key] = probe(binary)
        except (OSError, RuntimeError) as error:
            result["errors"].append(f"{name}: {error}")
    with open(out_path, "w") as out:
        json.dump(result, out, indent=2)
    for error in result["errors"]:
        print(f"memory: {error}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
