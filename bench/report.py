#!/usr/bin/env python3
"""Prints one table of medians and ratios from the JSON files of the benchmark programs.

Usage: report.py RESULTS_DIR [--markdown]
RESULTS_DIR holds one Google Benchmark JSON file per program (bench_*.json) and, optionally,
memory.json from memory.py. Each figure is read against the baseline measured in the same process.
"""
import glob
import json
import os
import re
import sys

# Suffixes that Google Benchmark adds to a run's name and that say nothing about what is measured.
NOISE = re.compile(r"^(iterations:\d+|manual_time|real_time|min_time:[\d.]+s?|repeats:\d+|threads:\d+)$")


def normalise(name):
    return "/".join(part for part in name.split("/") if not NOISE.match(part))


def load(results_dir):
    """name -> {"ns": median nanoseconds per unit, "allocs": allocations per run or None}"""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians, singles = {}, {}
    for path in sorted(glob.glob(os.path.join(results_dir, "bench_*.json"))):
        try:
            with open(path) as handle:
                data = json.load(handle)
        except (OSError, ValueError) as error:
            print(f"warning: {path}: {error}", file=sys.stderr)
            continue
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                print(f"warning: {run.get('name')}: {run.get('error_message')}", file=sys.stderr)
                continue
            name = normalise(run.get("run_name", run["name"]))
            per = float(run.get("per_iteration", 1) or 1)
            entry = {
                "ns": float(run["real_time"]) * scale.get(run.get("time_unit", "ns"), 1.0) / per,
                "allocs": run.get("allocs"),
                "cv": None,
            }
            if run.get("run_type") == "aggregate":
                if run.get("aggregate_name") == "median":
                    medians[name] = dict(medians.get(name, {}), **entry)
                elif run.get("aggregate_name") == "cv":
                    medians.setdefault(name, {})["cv"] = float(run["real_time"])
            else:
                singles.setdefault(name, []).append(entry)
    results = {}
    for name, entries in singles.items():
        values = sorted(entry["ns"] for entry in entries)
        results[name] = {"ns": values[len(values) // 2], "allocs": entries[0]["allocs"], "cv": None}
    for name, entry in medians.items():
        if "ns" in entry:
            results[name] = entry
    return results


def duration(ns):
    if ns is None:
        return "-"
    for unit, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= size:
            return f"{ns / size:.3g} {unit}"
    return f"{ns:.3g} ns"


def allocs(value):
    return "-" if value is None else f"{value:.4g}"


class Table:
    def __init__(self, results):
        self.results = results
        self.rows = []
        self.missing = []

    def get(self, name):
        entry = self.results.get(name)
        if entry is None:
            self.missing.append(name)
        return entry

    def ratio(self, figure, what, subject, baseline, target, baseline_label=None):
        """A subject against its baseline; `baseline` may be a list whose medians are summed."""
        names = baseline if isinstance(baseline, list) else [baseline]
        subject_entry = self.get(subject)
        baseline_entries = [self.get(name) for name in names]
        if subject_entry is None or any(entry is None for entry in baseline_entries):
            self.rows.append([figure, what, "not measured", "", "", "", "", "",
                              "(info)" if target is None else f"<= {target:g}x", "n/a"])
            return
        base_ns = sum(entry["ns"] for entry in baseline_entries)
        base_allocs = None
        if all(entry.get("allocs") is not None for entry in baseline_entries):
            base_allocs = sum(entry["allocs"] for entry in baseline_entries)
        ratio = subject_entry["ns"] / base_ns if base_ns > 0 else float("inf")
        self.rows.append([
            figure, what,
            duration(subject_entry["ns"]), allocs(subject_entry.get("allocs")),
            baseline_label or " + ".join(name.split("/", 1)[-1] for name in names),
            duration(base_ns), allocs(base_allocs),
            f"{ratio:.3f}x",
            "(info)" if target is None else f"<= {target:g}x",
            "" if target is None else ("yes" if ratio <= target else "NO"),
        ])

    def quoted(self, figure, what, subject, baseline_ns, target):
        """A subject against a figure measured elsewhere (the library's own), quoted here."""
        entry = self.get(subject)
        if entry is None:
            self.rows.append([figure, what, "not measured", "", "", "", "", "",
                              f"<= {target:g}x", "n/a"])
            return
        ratio = entry["ns"] / baseline_ns
        self.rows.append([figure, what, duration(entry["ns"]), allocs(entry.get("allocs")),
                          "the library (quoted)", duration(baseline_ns), "", f"{ratio:.3f}x",
                          f"<= {target:g}x", "yes" if ratio <= target else "NO"])

    def difference(self, figure, what, subject, baseline):
        """What the subject adds over the baseline, in time and allocations."""
        a, b = self.get(subject), self.get(baseline)
        if a is None or b is None:
            return
        extra_allocs = None
        if a.get("allocs") is not None and b.get("allocs") is not None:
            extra_allocs = a["allocs"] - b["allocs"]
        extra = a["ns"] - b["ns"]
        shown = duration(extra) if extra >= 0 else "-" + duration(-extra)
        self.rows.append([figure, what, shown, allocs(extra_allocs),
                          f"{100.0 * (a['ns'] - b['ns']) / a['ns']:.1f}% of the path", "", "", "",
                          "(info)", ""])

    def info(self, figure, what, value, note=""):
        self.rows.append([figure, what, value, "", note, "", "", "", "", ""])

    def growth(self, figure, what, small, large, factor, limit):
        """Per-element time at the large list over that at the small one: 1.0 is linear."""
        a, b = self.get(small), self.get(large)
        if a is None or b is None:
            self.rows.append([figure, what, "not measured", "", "", "", "", "",
                              "(info)" if limit is None else f"<= {limit:g}", "n/a"])
            return
        growth = (b["ns"] / a["ns"]) / factor
        self.rows.append([
            figure, what, duration(b["ns"]), allocs(b.get("allocs")), small.split("/", 1)[-1],
            duration(a["ns"]), allocs(a.get("allocs")), f"{growth:.3f}",
            "(info)" if limit is None else f"<= {limit:g}",
            "" if limit is None else ("yes" if growth <= limit else "NO"),
        ])


# The library's own medians of 200 cycles of the same steps on this machine kind, with the
# module's dependencies loaded: figures from elsewhere, quoted, not measured here.
LIBRARY_CYCLE_US = [
    ("install_start", "install and start", 153),
    ("update", "Update until done", 107),
    ("first_get_service", "first GetService (loads the module)", 30),
    ("remove", "Remove until done", 74),
    ("uninstall", "uninstall", 87),
    ("framework_stop", "framework stop", 218),
]
LIBRARY_WHOLE_CYCLE_US = 670


HEADER = ["#", "figure", "median", "allocs", "baseline", "median", "allocs", "ratio", "target", "met"]


def build(results, memory):
    table = Table(results)
    table.ratio("1", "shutdown wake-up: CountDownLatch round trip (2 wake-ups)",
                "wakeup/CountDownLatch", "wakeup/bare_mutex_cv", 1.10)
    table.ratio("1", "  against a bare handoff that also notifies under the lock",
                "wakeup/CountDownLatch", "wakeup/bare_mutex_cv_notify_under_lock", None)
    table.ratio("2", "shutdown to return: stop() until run returned 0",
                "shutdown_to_return/run", "shutdown_to_return/bare_handoffs", 1.25)
    table.ratio("3", "start-up: run from entry to the final wait",
                "startup/run", "startup/parse_then_direct_host_calls", 1.25)
    table.difference("3", "  the component's own part of it",
                     "startup/run", "startup/parse_then_direct_host_calls")
    table.ratio("3", "  against the host calls alone (no parse)",
                "startup/run", "startup/direct_host_calls", None)
    table.ratio("3", "  against parseRealmId (hot loop) + the host calls, summed",
                "startup/run", ["startup/parseRealmId", "startup/direct_host_calls"], None)
    table.ratio("4", "ConnectorFuture::get, settled (per get)",
                "future_get/ConnectorFuture", "future_get/std_future", 1.00)
    for length in (3, 30, 300):
        table.ratio("5", f"parseRealmId, {length} elements",
                    f"realm/parseRealmId/{length}", f"realm/bare_program_options/{length}", 1.05)
    table.growth("5", "parseRealmId growth 30 -> 300 (per element)",
                 "realm/parseRealmId/30", "realm/parseRealmId/300", 10.0, 1.2)
    table.growth("5", "  bare Program_options growth 30 -> 300",
                 "realm/bare_program_options/30", "realm/bare_program_options/300", 10.0, None)
    table.ratio("6", "install module + read manifest (+ uninstall)",
                "module/install_read_manifest", "module/dlopen_dlclose", 1.50)
    cycle = table.get("module/whole_cycle")
    if cycle is not None:
        table.info("6", "whole cycle (install .. uninstall)",
                   duration(cycle["ns"]), f"{1e9 / cycle['ns']:.0f} cycles/s")
    for step, what, library_us in LIBRARY_CYCLE_US:
        table.quoted("8", f"cycle: {what}", f"cycle/{step}", library_us * 1e3, 1.0)
    table.quoted("8", "cycle: the whole cycle", "cycle/whole", LIBRARY_WHOLE_CYCLE_US * 1e3, 0.5)
    release = table.get("cycle/release")
    if release is not None:
        table.info("8", "  cycle: release of the service (not in the library's figures)",
                   duration(release["ns"]))
    if memory:
        if "module_file_bytes" in memory:
            table.info("7", "module file size", f"{memory['module_file_bytes'] / 1024:.1f} KiB",
                       memory.get("module_note", ""))
        if "servicehost_rss_kib" in memory and "idle_framework_rss_kib" in memory:
            added = memory["servicehost_rss_kib"] - memory["idle_framework_rss_kib"]
            table.info("7", "resident memory a running servicehost adds",
                       f"{added} KiB",
                       f"{memory['servicehost_rss_kib']} KiB running vs "
                       f"{memory['idle_framework_rss_kib']} KiB idle framework")
        for note in memory.get("errors", []):
            table.info("7", "memory probe", "not measured", note)
    return table


def render(table, markdown):
    rows = [HEADER] + [[str(cell) for cell in row] + [""] * (len(HEADER) - len(row))
                       for row in table.rows]
    if markdown:
        lines = ["| " + " | ".join(HEADER) + " |", "|" + "---|" * len(HEADER)]
        lines += ["| " + " | ".join(row) + " |" for row in rows[1:]]
        return "\n".join(lines)
    widths = [max(len(row[i]) for row in rows) for i in range(len(HEADER))]
    lines = []
    for index, row in enumerate(rows):
        lines.append("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if index == 0:
            lines.append("  ".join("-" * width for width in widths))
    return "\n".join(lines)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    results_dir = argv[1]
    markdown = "--markdown" in argv[2:]
    memory = {}
    memory_path = os.path.join(results_dir, "memory.json")
    if os.path.exists(memory_path):
        with open(memory_path) as handle:
            memory = json.load(handle)
    table = build(load(results_dir), memory)
    print(render(table, markdown))
    missing = sorted(set(table.missing))
    if missing:
        print("\nnot measured (program not built, or its run failed): " + ", ".join(missing))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
