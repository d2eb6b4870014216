#!/usr/bin/env python3
"""Prints the minimum and median of every figure of the benches' JSON files in a folder.

Each benchmark's repetitions are gathered by its name; its time and each of its counters get
their minimum and median over the repetitions. The load read before the bench and its exit
status (scripts/bench_all.sh writes them) head its lines.
"""
import json
import pathlib
import statistics
import sys


def number(value):
    if abs(value) >= 1000:
        return f"{value:,.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.3g}"


def summarise(path):
    data = json.loads(path.read_text())
    runs = {}
    units = {}
    for bench in data.get("benchmarks", []):
        if bench.get("run_type") == "aggregate":
            continue
        name = bench.get("run_name", bench["name"])
        figures = runs.setdefault(name, {})
        unit = bench.get("time_unit", "ns")
        units[name] = unit
        figures.setdefault(f"real_time ({unit})", []).append(bench["real_time"])
        for key, value in bench.items():
            if key in ("real_time", "cpu_time", "iterations", "repetitions",
                       "repetition_index", "threads", "per_family_instance_index",
                       "family_index"):
                continue
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                figures.setdefault(key, []).append(float(value))
    lines = []
    for name, figures in runs.items():
        lines.append(f"  {name}")
        for key, values in figures.items():
            lines.append(f"    {key}: min {number(min(values))}, "
                         f"median {number(statistics.median(values))} (n={len(values)})")
    return lines


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/bench-figures")
    for path in sorted(folder.glob("*.json")):
        name = path.stem
        load_file = folder / f"{name}.load"
        status_file = folder / f"{name}.status"
        load = load_file.read_text().strip() if load_file.exists() else "?"
        status = status_file.read_text().split() if status_file.exists() else ["?", "?"]
        print(f"{name}: load {load}, exit {status[0]}, {status[1]} s")
        try:
            for line in summarise(path):
                print(line)
        except (ValueError, KeyError) as error:
            print(f"  unreadable: {error}")


if __name__ == "__main__":
    main()
