#!/usr/bin/env python3
"""Writes RESULTS/summary.md from the results of bench/run.sh.

    bench/summarize.py RESULTS [--no-cold] [SIZE...] [--flat SIZE...]

Sizes as the run named them (10k ...): those of the trees, then after
--flat those of the single-directory workload. Without trees the summary
goes to summary-flat.md.

The ratios compare commands timed side by side in one hyperfine run. A goal
is judged on the ratio of the mean wall-clock times; the ratio of medians
and of CPU time (user + system) are shown beside it, since other work on a
shared machine moves wall-clock times more than CPU times.
"""
import csv
import json
import os
import sys

FERRIT_ONE = "ferrit -s -r T '*.h'"
FERRIT_TWO = "ferrit -s -r T '*.h;*.cpp'"
FERRIT_VERBOSE = "ferrit -r T '*.h'"
FERRIT_FIRST = "ferrit -s -1 -r T needle.txt"

FERRIT_ONE_THREAD = FERRIT_ONE + ", one thread"
BASELINE_ONE_THREAD = "baseline -s -r T '*.h', one thread"
FERRIT_ONE_CORE = "taskset -c 0 ferrit -s -r T '*.h'"
BASELINE_ONE_CORE = "taskset -c 0 baseline -s -r T '*.h'"
FERRIT_TWO_CORES = "taskset -c 0,1 ferrit -s -r T '*.h'"
BASELINE_TWO_CORES = "taskset -c 0,1 baseline -s -r T '*.h'"
BFS4 = "bfs4 T -name '*.h'"
FIND_PRINTF = "find T -name '*.h' -printf '%TD %TT %M %s %p\\n'"
COLD_PEERS = ["bfs T -name '*.h'", "fdfind -u -g '*.h' T", "find T -name '*.h'"]
FASTEST_COLD_PEER = "fastest of bfs, fd, find"

# (group, ferrit command, peer command, goal or None)
COMPARISONS = [
    ("one-pattern", FERRIT_ONE, BFS4, 0.6),
    ("cold-one-pattern", FERRIT_ONE, BFS4, 0.8),
    ("one-thread", FERRIT_ONE_THREAD, BASELINE_ONE_THREAD, 1.05),
    ("two-cores", FERRIT_TWO_CORES, BASELINE_TWO_CORES, 1.05),
    ("two-cores", FERRIT_TWO_CORES, "taskset -c 0,1 " + BFS4, None),
    # A mechanism stays where it gains 5% and costs nothing on two cores.
    ("variants", FERRIT_ONE, FERRIT_ONE + ", no-watching", 0.95),
    ("two-cores", FERRIT_TWO_CORES, FERRIT_TWO_CORES + ", no-watching", 1.0),
    ("variants", FERRIT_ONE, FERRIT_ONE + ", walk-closes", 0.95),
    ("two-cores", FERRIT_TWO_CORES, FERRIT_TWO_CORES + ", walk-closes", 1.0),
    ("variants", FERRIT_ONE, FERRIT_ONE + ", table-grows", 0.95),
    ("two-cores", FERRIT_TWO_CORES, FERRIT_TWO_CORES + ", table-grows", 1.0),
    ("cold-one-pattern", FERRIT_ONE, FERRIT_ONE + ", memory-readers", 0.95),
    ("two-cores", FERRIT_TWO_CORES, FERRIT_TWO_CORES + ", memory-readers", 1.0),
    ("variants", FERRIT_ONE, FERRIT_ONE + ", one-wake", 0.95),
    ("two-cores", FERRIT_TWO_CORES, FERRIT_TWO_CORES + ", one-wake", 1.0),
    # The watching sweep (WATCH_SWEEP=1): the setting kept is the one that
    # beats every other here and costs nothing on two cores.
    *[(group, ferrit, ferrit + ", " + variant, None)
      for variant in ["watch-short", "watch-long", "watch-one", "watch-more", "pauses-16",
                      "watch-spin"]
      for group, ferrit in [("variants", FERRIT_ONE), ("two-cores", FERRIT_TWO_CORES)]],
    ("one-pattern", FERRIT_ONE, "fdfind -u -j1 -g '*.h' T", 0.9),
    ("one-pattern", FERRIT_ONE, "find T -name '*.h'", 0.7),
    ("one-pattern", FERRIT_ONE, "walk_floor T", 0.75),
    ("one-pattern", FERRIT_ONE, "walk_floor -2 T", None),
    ("one-pattern", FERRIT_ONE, "bfs T -name '*.h'", 0.5),
    ("one-pattern", FERRIT_ONE, "fdfind -u -g '*.h' T", None),
    ("one-pattern", FERRIT_ONE, FERRIT_ONE_THREAD, None),
    ("one-core", FERRIT_ONE_CORE, BASELINE_ONE_CORE, 1.05),
    ("one-core", FERRIT_ONE_CORE, "taskset -c 0 walk_floor T", None),
    ("two-patterns", FERRIT_TWO, "find T ( -name '*.h' -o -name '*.cpp' )", 1.0),
    ("verbose", FERRIT_VERBOSE, FIND_PRINTF, 0.5),
    ("cold-one-pattern", FERRIT_ONE, FASTEST_COLD_PEER, 0.6),
    ("cold-one-pattern", FERRIT_ONE, FERRIT_ONE_THREAD, None),
    ("cold-verbose", FERRIT_VERBOSE, FIND_PRINTF, 1.0),
    ("first-match", FERRIT_FIRST, "fdfind -u -1 -g needle.txt T", None),
    ("first-match", FERRIT_FIRST, "find T -name needle.txt -print -quit", None),
]
GOAL_SIZES = {"linux", "100k", "300k"}
# The goals of earlier work, judged on the generated trees.
OLD_GOAL_SIZES = {"100k", "300k"}
NEW_GOAL_PEERS = {BFS4, BASELINE_ONE_THREAD, BASELINE_TWO_CORES,
                  FERRIT_ONE + ", no-watching", FERRIT_TWO_CORES + ", no-watching",
                  FERRIT_ONE + ", walk-closes", FERRIT_TWO_CORES + ", walk-closes",
                  FERRIT_ONE + ", table-grows", FERRIT_TWO_CORES + ", table-grows",
                  FERRIT_ONE + ", memory-readers", FERRIT_TWO_CORES + ", memory-readers",
                  FERRIT_ONE + ", one-wake", FERRIT_TWO_CORES + ", one-wake"}
MEMORY_GROWTH_GOAL = 1.10
MEMORY_GOAL_KIB = 4 * 1024
COLD_MEMORY_GOAL_KIB = 8 * 1024
# Memory rows counted exactly (run.sh): the growth goal is judged on these.
EXACT_MEMORY_SUFFIX = ", one worker on one core"
GROUPS = ["one-pattern", "variants", "one-thread", "two-cores", "one-core", "two-patterns",
          "verbose", "first-match", "cold-one-pattern", "cold-verbose"]

# One huge directory: ferrit against find and bfs at the largest size, the
# growth of ferrit's time from one size to the next, its peak memory.
FERRIT_FLAT = "ferrit -s -r D '*.txt'"
FLAT_COMPARISONS = [("find D -name '*.txt'", 0.5), ("bfs D -name '*.txt'", 1.5)]
FLAT_GOAL_SIZE = "300k"
FLAT_GROWTH_GOAL = 3.3  # 100k to 300k: linear would be 3.0
FLAT_MEMORY_GOAL_KIB = 20 * 1024


def load(results, size, group):
    path = os.path.join(results, size, group + ".json")
    if not os.path.exists(path):
        return {}  # cold rows without root
    with open(path) as handle:
        runs = {r["command"]: r for r in json.load(handle)["results"]}
    peers = [runs[p] for p in COLD_PEERS if p in runs]
    if group.startswith("cold") and peers:
        runs[FASTEST_COLD_PEER] = min(peers, key=lambda r: r["mean"])
    return runs


def cpu(result):
    return result["user"] + result["system"]


def verdict(ratio, goal):
    return "met" if ratio <= goal else "**not met**"


def flat_section(results, sizes):
    out = ["## One huge directory", "",
           "One directory of numbered `.txt` files (`make_tree.py --flat`); "
           "ferrit's mean wall-clock time (and CPU time) over the other "
           "command's, the growth of ferrit's mean time from each size to "
           "the next, and ferrit's peak memory (median of the runs, KiB).", "",
           "| directory | command | wall ms | CPU ms |", "|---|---|---:|---:|"]
    runs = {size: load(results, "flat-" + size, "one-directory")
            for size in sizes}
    for size in sizes:
        for name, r in runs[size].items():
            out.append("| {} | `{}` | {:.1f} ± {:.1f} | {:.1f} |".format(
                size, name, r["mean"] * 1e3, r["stddev"] * 1e3, cpu(r) * 1e3))
    out += ["", "| directory | measure | value | CPU | goal | |",
            "|---|---|---:|---:|---:|---|"]
    for size in sizes:
        mine = runs[size][FERRIT_FLAT]
        for other, goal in FLAT_COMPARISONS:
            theirs = runs[size][other]
            ratio = mine["mean"] / theirs["mean"]
            judged = size == FLAT_GOAL_SIZE
            out.append("| {} | over `{}` | {:.2f} | {:.2f} | {} | {} |".format(
                size, other, ratio, cpu(mine) / cpu(theirs),
                "≤ {}".format(goal) if judged else "",
                verdict(ratio, goal) if judged else ""))
    for smaller, larger in zip(sizes, sizes[1:]):
        a, b = runs[smaller][FERRIT_FLAT], runs[larger][FERRIT_FLAT]
        growth = b["mean"] / a["mean"]
        judged = larger == FLAT_GOAL_SIZE
        out.append("| {} → {} | growth of ferrit's time | {:.2f} | {:.2f} | {} | {} |".format(
            smaller, larger, growth, cpu(b) / cpu(a),
            "≤ {}".format(FLAT_GROWTH_GOAL) if judged else "",
            verdict(growth, FLAT_GROWTH_GOAL) if judged else ""))
    with open(os.path.join(results, "memory-flat.tsv")) as handle:
        for row in csv.DictReader(handle, delimiter="\t"):
            kib = int(row["peak_kib"])
            judged = row["size"] == FLAT_GOAL_SIZE
            out.append("| {} | peak memory, KiB | {} | | {} | {} |".format(
                row["size"], kib,
                "≤ {}".format(FLAT_MEMORY_GOAL_KIB) if judged else "",
                verdict(kib, FLAT_MEMORY_GOAL_KIB) if judged else ""))
    out.append("")
    return out


def main():
    arguments = [a for a in sys.argv[2:] if a != "--no-cold"]
    no_cold = "--no-cold" in sys.argv[2:]
    results = sys.argv[1]
    flat = []
    if "--flat" in arguments:
        at = arguments.index("--flat")
        arguments, flat = arguments[:at], arguments[at + 1:]
    sizes = arguments
    out = ["# Benchmark summary", ""]
    with open(os.path.join(results, "environment.md")) as handle:
        out += [line.rstrip("\n") for line in handle.readlines()[2:]]
    if not sizes:
        # A run of the single directories alone leaves the trees' summary.
        out += [""] + flat_section(results, flat)
        write(results, out, "summary-flat.md")
        return
    if no_cold:
        out += ["", "Cold-cache rows skipped: dropping the page cache needs root."]
    out += ["", "## Times", "",
            "Mean ± standard deviation of the wall-clock time, and the mean "
            "CPU time (user + system), in milliseconds.", ""]
    for size in sizes:
        out += ["### {}".format(size if size == "linux" else size + " files"), "",
                "| workload | command | wall ms | CPU ms |",
                "|---|---|---:|---:|"]
        for group in GROUPS:
            for name, r in load(results, size, group).items():
                if name == FASTEST_COLD_PEER:
                    continue
                out.append("| {} | `{}` | {:.1f} ± {:.1f} | {:.1f} |".format(
                    group, name, r["mean"] * 1e3, r["stddev"] * 1e3,
                    cpu(r) * 1e3))
        out.append("")

    roots = os.path.join(results, "roots", "dedup-roots.json")
    if os.path.exists(roots):
        out += ["### Root list (no tree)", "",
                "| workload | command | wall ms | CPU ms |",
                "|---|---|---:|---:|"]
        for name, r in load(results, "roots", "dedup-roots").items():
            out.append("| dedup-roots | `{}` | {:.1f} ± {:.1f} | {:.1f} |".format(
                name, r["mean"] * 1e3, r["stddev"] * 1e3, cpu(r) * 1e3))
        out.append("")

    out += ["## Ratios", "",
            "ferrit's time divided by the other command's, both timed in one "
            "hyperfine run. Goals apply to the 100k and 300k trees and are "
            "judged on the mean.", "",
            "| tree | ferrit | compared with | mean | median | CPU | goal | |",
            "|---|---|---|---:|---:|---:|---:|---|"]
    for size in sizes:
        for group, mine, other, goal in COMPARISONS:
            runs = load(results, size, group)
            if mine not in runs or other not in runs:
                continue  # no baseline, or no cold rows
            a, b = runs[mine], runs[other]
            ratio = a["mean"] / b["mean"]
            judged = goal is not None and size in (
                GOAL_SIZES if other in NEW_GOAL_PEERS else OLD_GOAL_SIZES)
            # Against bfs 4 with a cold cache, the CPU time counts too.
            cold_cpu = group == "cold-one-pattern" and other == BFS4
            shown_goal = ("≤ {}".format(goal) if goal else "") + (
                ", CPU ≤ 1" if cold_cpu else "")
            met = verdict(ratio, goal) if judged else ""
            if judged and cold_cpu and cpu(a) > cpu(b):
                met = "**not met** (CPU)"
            if other == FASTEST_COLD_PEER:
                other = "{} (`{}`)".format(other, b["command"])
            else:
                other = "`{}`".format(other)
            mine = "{}{}".format("cold: " if group.startswith("cold") else "",
                                 "`{}`".format(mine))
            out.append("| {} | {} | {} | {:.2f} | {:.2f} | {:.2f} | {} | {} |".format(
                size, mine, other, ratio, a["median"] / b["median"],
                cpu(a) / cpu(b), shown_goal, met))

    out += ["", "## Peak memory", "",
            "Maximum resident set size (GNU time), median of the runs, in KiB; "
            "the last column is the peak at the largest tree over the peak at "
            "the smallest generated tree (goal ≤ {:.2f}); every peak should be at most "
            "{} KiB warm and 8192 KiB cold. The growth is judged on the runs with one worker on one "
            "core: the kernel counts the resident pages of threads on several "
            "cores in batches of 32 pages per core, so the default runs' peaks "
            "move by steps of 128 KiB from run to run, while on one core the "
            "count is exact (and the engine keeps its whole listing budget, "
            "not half of it).".format(MEMORY_GROWTH_GOAL, MEMORY_GOAL_KIB), ""]
    peaks = {}
    with open(os.path.join(results, "memory.tsv")) as handle:
        for row in csv.DictReader(handle, delimiter="\t"):
            peaks.setdefault(row["command"], {})[row["size"]] = int(row["peak_kib"])
    out.append("| command | " + " | ".join(sizes) + " | growth | |")
    out.append("|---|" + "---:|" * len(sizes) + "---:|---|")
    # Results from before the exact rows are judged on the rows they have.
    counted_exactly = any(c.endswith(EXACT_MEMORY_SUFFIX) for c in peaks)
    for command, by_size in peaks.items():
        generated = [s for s in sizes if s in by_size and s != "linux"]
        growth = (by_size[generated[-1]] / by_size[generated[0]]
                  if len(generated) > 1 else 1.0)
        limit = COLD_MEMORY_GOAL_KIB if command.startswith("cold:") else MEMORY_GOAL_KIB
        within = max(by_size.values()) <= limit
        exact = command.endswith(EXACT_MEMORY_SUFFIX) or not counted_exactly
        judged = (verdict(growth, MEMORY_GROWTH_GOAL)
                  if len(generated) > 1 and exact else "")
        if not within:
            judged = (judged + ", " if judged else "") + "**over {} KiB**".format(limit)
        out.append("| `{}` | {} | {:.3f} | {} |".format(
            command, " | ".join(str(by_size.get(s, "")) for s in sizes), growth, judged))
    out.append("")
    if flat:
        out += flat_section(results, flat)
    write(results, out)


def write(results, out, name="summary.md"):
    text = "\n".join(out)
    with open(os.path.join(results, name), "w") as handle:
        handle.write(text)
    print(text)


if __name__ == "__main__":
    main()
