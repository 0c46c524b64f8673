#!/usr/bin/env python3
"""Merges hyperfine's JSON exports of the rounds of one group into one.

    merge_rounds.py OUT.json OUT.md ROUND.json...

Each command's runs from every round become one result, in the shape
hyperfine exports (mean, stddev, median, min, max, user and system means,
times, exit codes), in the order of the first round; OUT.md is the
markdown table hyperfine would write.
"""
import json
import statistics
import sys


def merge(rounds):
    order = [r["command"] for r in rounds[0]["results"]]
    merged = {}
    for data in rounds:
        for r in data["results"]:
            into = merged.setdefault(r["command"], {"times": [], "exit_codes": [],
                                                    "user": 0.0, "system": 0.0})
            runs = len(r["times"])
            into["times"] += r["times"]
            into["exit_codes"] += r.get("exit_codes", [0] * runs)
            into["user"] += r["user"] * runs
            into["system"] += r["system"] * runs
    results = []
    for command in order:
        m = merged[command]
        times = m["times"]
        results.append({
            "command": command,
            "mean": statistics.mean(times),
            "stddev": statistics.stdev(times) if len(times) > 1 else None,
            "median": statistics.median(times),
            "user": m["user"] / len(times),
            "system": m["system"] / len(times),
            "min": min(times),
            "max": max(times),
            "times": times,
            "exit_codes": m["exit_codes"],
        })
    return {"results": results}


def markdown(results):
    fastest = min(r["mean"] for r in results)
    lines = ["| Command | Mean [ms] | Min [ms] | Max [ms] | Relative |",
             "|:---|---:|---:|---:|---:|"]
    for r in results:
        spread = " ± {:.1f}".format(r["stddev"] * 1e3) if r["stddev"] else ""
        lines.append("| `{}` | {:.1f}{} | {:.1f} | {:.1f} | {:.2f} |".format(
            r["command"], r["mean"] * 1e3, spread, r["min"] * 1e3,
            r["max"] * 1e3, r["mean"] / fastest))
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    rounds = []
    for path in sys.argv[3:]:
        with open(path) as handle:
            rounds.append(json.load(handle))
    data = merge(rounds)
    with open(sys.argv[1], "w") as handle:
        json.dump(data, handle, indent=2)
    with open(sys.argv[2], "w") as handle:
        handle.write(markdown(data["results"]))


if __name__ == "__main__":
    main()
