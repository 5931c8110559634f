#!/usr/bin/env python3
"""Prints the table that closes `make bench`: every module benchmark that ran beside an
lsp-plugins comparator, with our real-time factor, the comparator's and their ratio.

Reads the JSON files the benchmarks wrote (one per executable, named after it) from the
folder given. A run counts when it has both real-time factors and one of the ratio counters
"lsp_ratio" or "ratio_to_lsp" (ours over theirs); runs skipped for lack of the package have
none and stay out. A run with the counter "does_more" does more work than its comparator (no
plug-in of the package does as much): it is marked so and left out of the lowest ratio of the
like-for-like rows, which the table ends with beside the aim."""
import json
import pathlib
import sys

RATIOS = ("lsp_ratio", "ratio_to_lsp")
AIM = 1.5


def rows(folder):
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            report = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        for run in report.get("benchmarks", []):
            ratio = next((run[key] for key in RATIOS if key in run), None)
            if ratio is None or "realtime_factor" not in run or "lsp_realtime_factor" not in run:
                continue
            name = path.stem + " " + run.get("name", "")
            if run.get("label"):
                name += " (" + run["label"] + ")"
            yield name, run["realtime_factor"], run["lsp_realtime_factor"], ratio, bool(run.get("does_more"))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench_table.py FOLDER")
    table = list(rows(sys.argv[1]))
    if not table:
        print("No module ran beside an lsp-plugins comparator.")
        return
    width = max(len("module"), *(len(r[0]) for r in table))
    print(f"{'module':<{width}}  {'ours':>9}  {'LSP':>9}  {'ratio':>6}")
    for name, ours, theirs, ratio, more in table:
        print(f"{name:<{width}}  {ours:9.1f}  {theirs:9.1f}  {ratio:6.2f}{'  does more' if more else ''}")
    alike = [r for r in table if not r[4]]
    if alike:
        lowest = min(alike, key=lambda r: r[3])
        verdict = "met" if lowest[3] >= AIM else "short"
        print(f"lowest like-for-like ratio {lowest[3]:.2f} ({lowest[0]}), aim {AIM}: {verdict}")


if __name__ == "__main__":
    main()
