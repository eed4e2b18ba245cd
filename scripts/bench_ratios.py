#!/usr/bin/env python3
"""Prints one line per benchmark pair of Google Benchmark JSON results.

Benchmarks are named <Pair>/ours and <Pair>/<peer>; the medians of repeated runs are compared:
  <Pair>: ours <t>, <peer> <t>, ratio <ours/peer>x
followed by the user counters of each side. Usage: bench_ratios.py result.json...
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


def main(paths):
    runs = medians(paths)
    pairs = {}
    for name, result in runs.items():
        if "/" not in name:
            continue
        pair, side = name.split("/", 1)
        pairs.setdefault(pair, {})[side] = result
    status = 0
    for pair in sorted(pairs):
        sides = pairs[pair]
        ours = sides.get("ours")
        peers = sorted(side for side in sides if side != "ours")
        if ours is None or not peers:
            print("%s: incomplete pair (%s)" % (pair, ", ".join(sorted(sides))))
            status = 1
            continue
        for peer in peers:
            theirs = sides[peer]
            line = "%s: ours %s, %s %s, ratio %.2fx" % (
                pair, format_time(ours[0]), peer, format_time(theirs[0]), ours[0] / theirs[0])
            extras = [text for text in (format_counters("ours", ours[1]), format_counters(peer, theirs[1])) if text]
            if extras:
                line += "; " + "; ".join(extras)
            print(line)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
