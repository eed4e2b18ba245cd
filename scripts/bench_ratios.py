#!/usr/bin/env python3
"""Prints the table of benchmark pairs of Google Benchmark JSON results and writes it as JSON.

Benchmarks are named <Pair>/ours and <Pair>/<peer>; the medians of repeated runs are compared.
One row per pair: ours, then a column per peer holding its time and the ratio ours/peer. The user
counters of each side (ERLE, attenuation, ...) follow the table. A pair measured only on our side
is listed without peers; a pair without our side is an error.
Usage: bench_ratios.py [--json OUT] result.json...
"""
import json
import sys

NON_COUNTERS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "threads", "aggregate_name", "aggregate_unit", "iterations", "real_time", "cpu_time", "time_unit",
    "repetition_index", "label", "error_occurred", "error_message",
}
NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(paths):
    """run name -> (cpu time in ns, counters) of its median, or of its single run."""
    found = {}
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            data = json.load(handle)
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                continue
            aggregate = run.get("aggregate_name")
            if run.get("run_type") == "aggregate" and aggregate != "median":
                continue
            name = run.get("run_name", run["name"])
            if aggregate != "median" and name in found:
                continue
            time_ns = run["cpu_time"] * NS_PER_UNIT.get(run.get("time_unit", "ns"), 1.0)
            counters = {k: v for k, v in run.items() if k not in NON_COUNTERS and isinstance(v, (int, float))}
            found[name] = (time_ns, counters)
    return found


def format_time(ns):
    if ns >= 1e6:
        return "%.3f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.3f us" % (ns / 1e3)
    return "%.1f ns" % ns


def format_counters(side, counters):
    return ", ".join("%s %s %.4g" % (side, key, value) for key, value in sorted(counters.items()))


def collect(runs):
    """pair -> {side -> (time, counters)}"""
    pairs = {}
    for name, result in runs.items():
        if "/" in name:
            pair, side = name.split("/", 1)
            pairs.setdefault(pair, {})[side] = result
    return pairs


def table(pairs):
    """(header, rows, records, errors) of the pairs, a column per peer."""
    peers = sorted({side for sides in pairs.values() for side in sides if side != "ours"})
    header = ["pair", "ours"] + peers
    rows = []
    records = []
    errors = []
    for pair in sorted(pairs):
        sides = pairs[pair]
        ours = sides.get("ours")
        if ours is None:
            errors.append("%s: no 'ours' side (%s)" % (pair, ", ".join(sorted(sides))))
            continue
        row = [pair, format_time(ours[0])]
        record = {"pair": pair, "ours_ns": ours[0], "peers": {}, "counters": {"ours": ours[1]}}
        for peer in peers:
            theirs = sides.get(peer)
            if theirs is None:
                row.append("-")
                continue
            ratio = ours[0] / theirs[0]
            row.append("%s (%.2fx)" % (format_time(theirs[0]), ratio))
            record["peers"][peer] = {"ns": theirs[0], "ratio": ratio}
            record["counters"][peer] = theirs[1]
        rows.append(row)
        records.append(record)
    return header, rows, records, errors


def print_table(header, rows):
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]
    for line in [header, ["-" * width for width in widths]] + rows:
        print("| " + " | ".join(cell.ljust(width) for cell, width in zip(line, widths)) + " |")


def main(args):
    json_out = None
    if len(args) >= 2 and args[0] == "--json":
        json_out = args[1]
        args = args[2:]
    pairs = collect(medians(args))
    header, rows, records, errors = table(pairs)
    print_table(header, rows)
    for record in records:
        texts = [format_counters(side, counters) for side, counters in sorted(record["counters"].items()) if counters]
        if texts:
            print("%s: %s" % (record["pair"], "; ".join(texts)))
    for error in errors:
        print(error)
    if json_out is not None:
        with open(json_out, "w", encoding="utf-8") as handle:
            json.dump({"pairs": records}, handle, indent=1, sort_keys=True)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
