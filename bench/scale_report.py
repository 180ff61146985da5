#!/usr/bin/env python3
"""Prints the side-by-side tables of bench/scale: per case and size the median over the rounds for
each library, ours/real, each library's growth from the smallest size to the largest, and the
resident memory per service and per bundle.

Usage: scale_report.py RESULTS_DIR [--markdown]
RESULTS_DIR holds one folder per library (ours, real; or one folder alone, as the smoke pass
writes), each with <program>.<round>.json (Google Benchmark) and memory.<round>.jsonl. With a
folder "before" too (an earlier tree of ours, run in the same rounds), a first table gives each
case's ours/real before and after, and each tree's growth.
"""
import glob
import json
import os
import re
import statistics
import sys

from report import duration

SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Parts of a run's name that say how it was run, not what.
NOISE = re.compile(r"^(iterations:\d+|manual_time|real_time|repeats:\d+|min_time:[\d.]+s?)$")

# (group title, [(case name, description)]); sizes come from the names ("<case>/<size>").
GROUPS = [
    ("Service registry, N services of one interface", [
        ("registry/register", "register N services of one interface (batch)"),
        ("registry/references", "`GetServiceReferences<I>()` with N registered (one call)"),
        ("registry/references_filtered", "`GetServiceReferences<I>(\"(idx=N/2)\")` (one call)"),
        ("registry/best_reference", "`GetServiceReference<I>()`, best ranked (one call)"),
        ("registry/references_other",
         "`GetServiceReferences<J>()`, 10 of J beside the N of I (one call)"),
        ("registry/unregister", "unregister all N (batch)"),
    ]),
    ("Bundles, N at a time (each registers one service and uses one while active)", [
        ("bundles/install", "install N bundles (batch)"),
        ("bundles/start", "start them"),
        ("bundles/stop", "stop them"),
        ("bundles/uninstall", "uninstall them"),
    ]),
    ("One registration and unregistration with M service listeners", [
        ("listeners/matching", "listeners whose filter matches, `(kind=bench)`"),
        ("listeners/not_matching", "listeners whose filter does not match, `(kind=other)`"),
        ("listeners/other_interface",
         "listeners of another interface, `(objectclass=benchscale::Other)`"),
    ]),
    ("Declarative Services", [
        ("ds/immediate_components", "K immediate components, from the start until registered"),
    ]),
    ("Archive reader", [
        ("archive/refuse_65000_folders", "install of an archive of 65,000 top-level folders, refused"),
    ]),
]

DSCHAIN_STEPS = [
    ("dschain/start", "start until the head is registered"),
    ("dschain/first_get_service", "first `GetService` of the head"),
    ("dschain/stop", "stop"),
]

CYCLE_STEPS = [
    ("cycle/install_start", "install and start"),
    ("cycle/update", "`Update` until done"),
    ("cycle/first_get_service", "first `GetService`"),
    ("cycle/release", "release"),
    ("cycle/remove", "`Remove` until done"),
    ("cycle/uninstall", "uninstall"),
    ("cycle/framework_stop", "framework stop"),
    ("cycle/whole", "**whole cycle**"),
]

# Growth ours over the library's that still counts as no faster: repeated runs move a growth by
# a few percent, and a flat case (1.0x) is on either side of the library's by chance.
GROWTH_TOLERANCE = 1.05

MEMORY = [("services", "resident memory per registered service"),
          ("bundles", "resident memory per installed bundle")]


def normalise(name):
    return "/".join(part for part in name.split("/") if not NOISE.match(part))


def load(folder):
    """name -> [one value per round, in ns]; memory kind -> [bytes per item, per round]."""
    times, memory = {}, {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path) as handle:
            data = json.load(handle)
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                print(f"warning: {path}: {run.get('name')}: {run.get('error_message')}",
                      file=sys.stderr)
                continue
            aggregate = run.get("run_type") == "aggregate"
            if aggregate and run.get("aggregate_name") != "median":
                continue
            name = normalise(run.get("run_name", run["name"]))
            value = float(run["real_time"]) * SCALE.get(run.get("time_unit", "ns"), 1.0)
            times.setdefault(name, []).append(value)
    for path in sorted(glob.glob(os.path.join(folder, "memory.*.jsonl"))):
        with open(path) as handle:
            for line in handle:
                if line.strip():
                    entry = json.loads(line)
                    memory.setdefault(entry["memory"], []).append(float(entry["bytes_per"]))
    return ({name: statistics.median(values) for name, values in times.items()},
            {kind: statistics.median(values) for kind, values in memory.items()},
            max((len(values) for values in times.values()), default=0))


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def fixed(value, digits=2, suffix=""):
    return "-" if value is None else f"{value:.{digits}f}{suffix}"


class Printer:
    def __init__(self, markdown):
        self.markdown = markdown

    def table(self, header, rows):
        if self.markdown:
            print("| " + " | ".join(header) + " |")
            print("|" + "---|" * len(header))
            for row in rows:
                print("| " + " | ".join(row) + " |")
        else:
            widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
            for row in [header] + rows:
                print("  ".join(str(cell).ljust(widths[i]) for i, cell in enumerate(row)))
        print()

    def title(self, text):
        print(f"### {text}\n" if self.markdown else f"== {text}")


def sizes_of(times, case):
    found = []
    for name in times:
        head, _, tail = name.rpartition("/")
        if head == case and tail.isdigit():
            found.append(int(tail))
        elif name == case:
            found.append(None)
    return sorted(found, key=lambda s: -1 if s is None else s)


def key(case, size):
    return case if size is None else f"{case}/{size}"


def side_by_side(printer, ours, real):
    for title, cases in GROUPS:
        sizes = sorted({s for case, _ in cases for s in sizes_of(ours, case) + sizes_of(real, case)},
                       key=lambda s: -1 if s is None else s)
        if not sizes:
            continue
        printer.title(title)
        header = ["case (ours/real)"] + [("" if s is None else f"{s:,}") for s in sizes]
        growing = len(sizes) > 1
        if growing:
            header += [f"growth ours {sizes[0]:,} -> {sizes[-1]:,}", "growth real", "met"]
        else:
            header += ["met"]
        rows, details = [], []
        for case, text in cases:
            if not sizes_of(ours, case) and not sizes_of(real, case):
                continue
            row = [text]
            ratios = []
            for size in sizes:
                o, r = ours.get(key(case, size)), real.get(key(case, size))
                ratios.append(ratio(o, r))
                row.append(fixed(ratios[-1]))
                details.append([text, "" if size is None else f"{size:,}", duration(o),
                                duration(r), fixed(ratios[-1])])
            met = all(x is not None and x <= 0.5 for x in ratios)
            if growing:
                og = ratio(ours.get(key(case, sizes[-1])), ours.get(key(case, sizes[0])))
                rg = ratio(real.get(key(case, sizes[-1])), real.get(key(case, sizes[0])))
                row += [fixed(og, 1, "x"), fixed(rg, 1, "x")]
                met = met and og is not None and rg is not None and og <= rg * GROWTH_TOLERANCE
            row.append("yes" if met else "NO")
            rows.append(row)
        printer.table(header, rows)
        printer.table(["case", "size", "ours", "real", "ours/real"], details)


def before_after(printer, before, ours, real):
    """Per case: ours/real at each size before -> after, and the growth of each."""
    for title, cases in GROUPS:
        sizes = sorted({s for case, _ in cases for s in sizes_of(real, case)},
                       key=lambda s: -1 if s is None else s)
        if not sizes:
            continue
        printer.title(f"{title}: ours/real before -> after")
        header = ["case"] + [("" if s is None else f"{s:,}") for s in sizes]
        if len(sizes) > 1:
            header += ["growth before", "growth after", "growth real"]
        rows = []
        for case, text in cases:
            if not sizes_of(real, case):
                continue
            row = [text]
            for size in sizes:
                r = real.get(key(case, size))
                row.append(f"{fixed(ratio(before.get(key(case, size)), r))} -> "
                           f"{fixed(ratio(ours.get(key(case, size)), r))}")
            if len(sizes) > 1:
                for times in (before, ours, real):
                    row.append(fixed(ratio(times.get(key(case, sizes[-1])),
                                           times.get(key(case, sizes[0]))), 1, "x"))
            rows.append(row)
        printer.table(header, rows)


def no_worse(printer, title, header, figures, ours, real, show, limit=1.0):
    """One row per figure that either library has: each one's value, ours/real and whether it is
    at most `limit` (1: no worse)."""
    rows = []
    for name, text in figures:
        o, r = ours.get(name), real.get(name)
        if o is None and r is None:
            continue
        x = ratio(o, r)
        rows.append([text, show(o), show(r), fixed(x),
                     "yes" if x is not None and x <= limit else "NO"])
    if rows:
        printer.title(title)
        printer.table(header, rows)


def alone(printer, label, times, mem):
    printer.title(f"{label} alone")
    printer.table(["case", "median"], [[name, duration(value)] for name, value in sorted(times.items())])
    printer.table(["memory", "bytes per"], [[k, fixed(v, 0)] for k, v in sorted(mem.items())])


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    printer = Printer("--markdown" in sys.argv)
    folders = sorted(d for d in os.listdir(args[0]) if os.path.isdir(os.path.join(args[0], d)))
    loaded = {d: load(os.path.join(args[0], d)) for d in folders}
    if not any(times for times, _, _ in loaded.values()):
        print(f"scale_report.py: no results in {args[0]}", file=sys.stderr)
        return 1
    if "ours" in loaded and "real" in loaded:
        (ours, ours_memory, rounds), (real, real_memory, _) = loaded["ours"], loaded["real"]
        print(f"Medians of {rounds} interleaved rounds; ours/real below 1 is ours faster.\n")
        if "before" in loaded:
            before, before_memory, _ = loaded["before"]
            before_after(printer, before, ours, real)
            no_worse(printer, "The bundle's whole cycle before", ["step", "before", "real",
                     "before/real", "no slower"], CYCLE_STEPS, before, real, duration)
            no_worse(printer, "The DS chain before", ["step", "before", "real", "before/real",
                     "at most 0.5"], DSCHAIN_STEPS, before, real, duration, limit=0.5)
            no_worse(printer, "Resident memory before", ["figure", "before", "real",
                     "before/real", "no more"], MEMORY, before_memory, real_memory,
                     lambda v: fixed(v, 0, " B"))
        side_by_side(printer, ours, real)
        no_worse(printer, "The bundle's whole cycle, step by step (medians of the rounds' medians)",
                 ["step", "ours", "real", "ours/real", "no slower"], CYCLE_STEPS, ours, real,
                 duration)
        no_worse(printer, "A chain of 1,000 delayed DS components (medians of the rounds' medians)",
                 ["step", "ours", "real", "ours/real", "at most 0.5"], DSCHAIN_STEPS, ours, real,
                 duration, limit=0.5)
        no_worse(printer, "Resident memory", ["figure", "ours", "real", "ours/real", "no more"],
                 MEMORY, ours_memory, real_memory, lambda v: fixed(v, 0, " B"))
    else:
        for label, (times, mem, _) in loaded.items():
            alone(printer, label, times, mem)
    return 0


if __name__ == "__main__":
    sys.exit(main())
