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
FERRIT_VERSION = "ferrit -V -r T '*.h'"
FERRIT_FIRST = "ferrit -s -1 -r T needle.txt"
BASELINE_ONE = "baseline -s -r T '*.h'"

ONE_THREAD = ", one thread"
FERRIT_ONE_CORE = "taskset -c 0 ferrit -s -r T '*.h'"
BASELINE_ONE_CORE = "taskset -c 0 baseline -s -r T '*.h'"
BFS4 = "bfs4 T -name '*.h'"
PRINTF = " -printf '%TD %TT %M %s %p\\n'"
FIND_PRINTF = "find T -name '*.h'" + PRINTF
BFS4_PRINTF = "bfs4 T -name '*.h' ! -type d" + PRINTF
COLD_PEERS = ["bfs T -name '*.h'", "fdfind -u -g '*.h' T", "find T -name '*.h'"]
FASTEST_COLD_PEER = "fastest of bfs, fd, find"
CORE_SETS = ["0,1", "0-3"]


def on(cores, command):
    return "taskset -c {} {}".format(cores, command)


# Goals of earlier work, judged on the generated trees, and comparisons
# shown without a goal: (group, ferrit command, peer command, goal or None).
COMPARISONS = [
    ("one-pattern", FERRIT_ONE, "fdfind -u -j1 -g '*.h' T", 0.9),
    ("one-pattern", FERRIT_ONE, "find T -name '*.h'", 0.7),
    ("one-pattern", FERRIT_ONE, "walk_floor T", 0.75),
    ("one-pattern", FERRIT_ONE, "walk_floor -2 T", None),
    ("one-pattern", FERRIT_ONE, "bfs T -name '*.h'", 0.5),
    ("one-pattern", FERRIT_ONE, "fdfind -u -g '*.h' T", None),
    ("one-pattern", FERRIT_ONE, FERRIT_ONE + ONE_THREAD, None),
    ("one-core", FERRIT_ONE_CORE, BASELINE_ONE_CORE, 1.05),
    ("one-core", FERRIT_ONE_CORE, "taskset -c 0 walk_floor T", None),
    ("two-patterns", FERRIT_TWO, "find T ( -name '*.h' -o -name '*.cpp' )", 1.0),
    ("verbose", FERRIT_VERBOSE, FIND_PRINTF, 0.5),
    ("cold-one-pattern", FERRIT_ONE, FASTEST_COLD_PEER, 0.6),
    ("cold-one-pattern", FERRIT_ONE, FERRIT_ONE + ONE_THREAD, None),
    ("cold-verbose", FERRIT_VERBOSE, FIND_PRINTF, 1.0),
    ("first-match", FERRIT_FIRST, "fdfind -u -1 -g needle.txt T", None),
    ("first-match", FERRIT_FIRST, "find T -name needle.txt -print -quit", None),
]
OLD_GOAL_SIZES = {"100k", "300k"}
GOAL_SIZES = ["linux", "100k", "300k"]

# The goals of the reader pool and of the modes: (what, group, ferrit
# command, other command, limit, also no more CPU than the other's, trees
# judged). Each ratio is of two commands timed in one batch.
POOL_GOALS = [
    ("warm, all cores, over bfs 4", "one-pattern", FERRIT_ONE, BFS4, 0.6, False),
    ("cold, all cores, over bfs 4", "cold-one-pattern", FERRIT_ONE, BFS4, 0.8, False),
    ("warm, all cores, over the baseline", "cores", FERRIT_ONE, BASELINE_ONE, 1.05, False),
    ("warm, one thread, over the baseline", "cores", FERRIT_ONE + ONE_THREAD,
     BASELINE_ONE + ONE_THREAD, 1.05, False),
    *[("warm, `taskset -c {}`, over the baseline".format(c), "cores", on(c, FERRIT_ONE),
       on(c, BASELINE_ONE), 1.05, False) for c in CORE_SETS],
    ("cold, all cores, over the baseline", "cold-one-pattern", FERRIT_ONE, BASELINE_ONE,
     1.05, False),
    ("cold, one thread, over the baseline", "cold-one-pattern", FERRIT_ONE + ONE_THREAD,
     BASELINE_ONE + ONE_THREAD, 1.05, False),
    *[("cold, `taskset -c {}`, over the baseline".format(c), "cold-one-pattern",
       on(c, FERRIT_ONE), on(c, BASELINE_ONE), 1.05, False) for c in CORE_SETS],
    *[("warm, `taskset -c {}`, over bfs 4".format(c), "cores", on(c, FERRIT_ONE),
       on(c, BFS4), None, False) for c in CORE_SETS],
]
MODE_GOALS = [
    ("warm, verbose over `-s`", "verbose", FERRIT_VERBOSE, FERRIT_ONE, 1.5, False),
    ("warm, verbose over bfs 4", "verbose", FERRIT_VERBOSE, BFS4_PRINTF, 0.5, False),
    ("cold, verbose over bfs 4, CPU too", "cold-verbose", FERRIT_VERBOSE, BFS4_PRINTF, 0.7,
     True),
    ("warm, `-V` over verbose", "verbose", FERRIT_VERSION, FERRIT_VERBOSE, 2.0, False),
    ("cold, `-V` over verbose", "cold-verbose", FERRIT_VERSION, FERRIT_VERBOSE, None, False),
    ("cold, verbose over `-s`", "cold-verbose", FERRIT_VERBOSE, FERRIT_ONE, None, False),
    ("warm, verbose, one thread, over the baseline", "verbose", FERRIT_VERBOSE + ONE_THREAD,
     "baseline -r T '*.h'" + ONE_THREAD, 1.0, False),
    ("warm, verbose, `taskset -c 0,1`, over the baseline", "verbose",
     on("0,1", FERRIT_VERBOSE), on("0,1", "baseline -r T '*.h'"), 1.05, False),
    ("warm, verbose, `taskset -c 0-3`, over the baseline", "verbose",
     on("0-3", FERRIT_VERBOSE), on("0-3", "baseline -r T '*.h'"), None, False),
    *[("warm, verbose, `taskset -c {}`, over bfs 4".format(c), "verbose",
       on(c, FERRIT_VERBOSE), on(c, BFS4_PRINTF), 0.6, False) for c in CORE_SETS],
    ("cold, `-s`: CPU over bfs 4's", "cold-one-pattern", FERRIT_ONE, BFS4, None, True),
]
# The -V goal and the cold CPU of -s are the kernel tree's.
GOAL_TREES = {"warm, `-V` over verbose": {"linux"}, "cold, `-s`: CPU over bfs 4's": {"linux"}}

# The mechanisms: this ferrit over the variant without it, in one batch.
# One stays where it gains 5% on all cores on some tree and loses nothing
# on two cores or four on any: within the noise of one batch, where two
# runs of the same program differ by up to 3%.
MECHANISMS = ["no-watching", "walk-closes", "table-grows", "one-wake", "memory-readers",
              "disk-readers-12", "walk-waits", "version-parts", "place-reopen"]
COLD_MECHANISMS = {"memory-readers", "disk-readers-12"}
# Mechanisms of the version column, timed with -V in the verbose workload.
VERSION_MECHANISMS = {"version-parts", "place-reopen"}
# A mechanism only at work where no core is spare gains on few cores: it
# is judged there, on two cores or four, and must lose nothing on all.
FEW_CORE_MECHANISMS = {"walk-waits"}
GAIN_LIMIT = 0.95
NOISE_LIMIT = 1.03
WATCH_SWEEP = ["no-watching", "watch-short", "watch-long", "watch-one", "watch-more",
               "pauses-16", "watch-spin"]

MEMORY_GROWTH_GOAL = 1.10
MEMORY_GOAL_KIB = 4 * 1024
COLD_MEMORY_GOAL_KIB = 8 * 1024
# Memory rows counted exactly (run.sh): the growth goal is judged on these.
EXACT_MEMORY_SUFFIX = ", one worker on one core"
GROUPS = ["one-pattern", "cores", "variants", "one-core", "two-patterns", "verbose",
          "first-match", "cold-one-pattern", "cold-verbose"]

# One huge directory: ferrit against find and bfs at the largest size, the
# growth of ferrit's time from one size to the next, its peak memory.
FERRIT_FLAT = "ferrit -s -r D '*.txt'"
FLAT_COMPARISONS = [
    ("one-directory", FERRIT_FLAT, "find D -name '*.txt'", 0.5),
    ("one-directory", FERRIT_FLAT, "bfs D -name '*.txt'", 1.5),
    ("one-directory", FERRIT_FLAT, "bfs4 D -name '*.txt'", None),
    ("one-directory", "ferrit -r D '*.txt'", FERRIT_FLAT, 2.0),
    ("one-directory", "ferrit -V -r D '*.txt'", "ferrit -r D '*.txt'", None),
    ("one-directory", "ferrit -r D '*.txt'", "bfs4 D -name '*.txt' ! -type d" + PRINTF, None),
    ("cold-one-directory", FERRIT_FLAT, "find D -name '*.txt'", None),
    ("cold-one-directory", FERRIT_FLAT, "bfs4 D -name '*.txt'", None),
    ("cold-one-directory", "ferrit -r D '*.txt'", FERRIT_FLAT, None),
    ("cold-one-directory", "ferrit -V -r D '*.txt'", "ferrit -r D '*.txt'", None),
    ("cold-one-directory", "ferrit -r D '*.txt'", "bfs4 D -name '*.txt' ! -type d" + PRINTF,
     None),
]
# Mechanisms of large listings, timed verbose in the single directories:
# judged as the reader pool's are, at the largest size.
FLAT_MECHANISMS = ["walk-describes", "listing-whole", "describe-waits", "parts-8-readers"]
FLAT_VERBOSE = "ferrit -r D '*.txt'"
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


def ratio_cell(mine, theirs, limit, with_cpu, judged):
    """The ratio of the means (and of CPU where it counts), and its verdict."""
    ratio = mine["mean"] / theirs["mean"]
    cpu_ratio = cpu(mine) / cpu(theirs)
    text = "{:.2f}".format(ratio)
    if with_cpu:
        text += " (CPU {:.2f})".format(cpu_ratio)
    if not judged:
        return text
    met = (limit is None or ratio <= limit) and (not with_cpu or cpu_ratio <= 1.0)
    return text + (" met" if met else " **not met**")


def goals_table(title, goals, load_runs, sizes, trees_of=None):
    """One row per goal, one column per tree."""
    out = ["### " + title, "",
           "| goal | limit | " + " | ".join(sizes) + " |",
           "|---|---|" + "---:|" * len(sizes)]
    for what, group, mine, other, limit, with_cpu in goals:
        cells = []
        for size in sizes:
            runs = load_runs(size, group)
            if mine not in runs or other not in runs:
                cells.append("")
                continue
            judged = (limit is not None or with_cpu) and size in (
                (trees_of or {}).get(what, sizes))
            cells.append(ratio_cell(runs[mine], runs[other], limit, with_cpu, judged))
        shown = ", ".join(([] if limit is None else ["≤ {}".format(limit)]) +
                          (["CPU ≤ 1"] if with_cpu else []))
        out.append("| {} | {} | {} |".format(what, shown, " | ".join(cells)))
    out.append("")
    return out


def mechanisms_section(results, sizes):
    """Each mechanism kept or not, from this ferrit over the variant without it."""
    out = ["### The reader pool's mechanisms", "",
           "This ferrit's mean time over the variant's without the mechanism, in "
           "one batch per tree (cold for `memory-readers`, with `-V` for "
           "`version-parts` and `place-reopen`): all cores, then "
           "`taskset -c 0,1` and `0-3`. A mechanism passes where it gains "
           "(≤ {}) on all cores on some tree and loses nothing (≤ {}, the noise "
           "of one batch) on two cores or four on any; `walk-waits`, at work only where "
           "no core is spare, gains on two cores or four and loses nothing on all "
           "cores.".format(GAIN_LIMIT, NOISE_LIMIT), "",
           "| mechanism | " + " | ".join(sizes) + " | |",
           "|---|" + "---:|" * len(sizes) + "---|"]
    for variant in MECHANISMS:
        group = "cold-one-pattern" if variant in COLD_MECHANISMS else "variants"
        command = FERRIT_ONE
        if variant in VERSION_MECHANISMS:
            group, command = "verbose", FERRIT_VERSION
        cells, gains, loses, seen = [], False, False, False
        for size in sizes:
            runs = load(results, size, group)
            ratios = []
            for cores in [None] + CORE_SETS:
                mine = command if cores is None else on(cores, command)
                other = mine + ", " + variant
                if mine in runs and other in runs:
                    ratios.append(runs[mine]["mean"] / runs[other]["mean"])
                else:
                    ratios.append(None)
            if ratios[0] is None:
                cells.append("")
                continue
            seen = True
            judged = ratios[1:] if variant in FEW_CORE_MECHANISMS else ratios[:1]
            gains = gains or any(r is not None and r <= GAIN_LIMIT for r in judged)
            loses = loses or ratios[0] > NOISE_LIMIT or any(
                r is not None and r > NOISE_LIMIT for r in ratios[1:])
            cpu_text = ""
            if variant in COLD_MECHANISMS:
                cpu_text = ", CPU {:.2f}".format(
                    cpu(runs[FERRIT_ONE]) / cpu(runs[FERRIT_ONE + ", " + variant]))
            cells.append("{:.2f} ({}){}".format(ratios[0], ", ".join(
                "{:.2f}".format(r) if r is not None else "–" for r in ratios[1:]), cpu_text))
        if not seen:
            continue  # a mechanism taken out, in a run after it went
        verdict_text = "passes" if gains and not loses else "**fails**"
        out.append("| `{}` | {} | {} |".format(variant, " | ".join(cells), verdict_text))
    out.append("")
    return out


def watch_section(results, sizes):
    """The watching sweep: each setting's mean time over the fastest's."""
    out = ["### The watching sweep", "",
           "Warm, all cores, one batch per tree: each setting's mean time (ms) and "
           "its ratio to the fastest setting of the tree (`WATCH_SWEEP=1`, "
           "in a run before watching was taken out: the first row is the ferrit "
           "then timed, whose walk watched 50 µs and its readers 200 µs).", "",
           "| setting | " + " | ".join(sizes) + " |", "|---|" + "---:|" * len(sizes)]
    rows = {"50 µs and 200 µs, 2 watchers, the clock every 64 pauses": FERRIT_ONE}
    rows.update({v: FERRIT_ONE + ", " + v for v in WATCH_SWEEP})
    by_size = {size: load(results, size, "variants") for size in sizes}
    best = {}
    for size in sizes:
        means = [by_size[size][c]["mean"] for c in rows.values() if c in by_size[size]]
        best[size] = min(means) if means else None
    for name, command in rows.items():
        cells = []
        for size in sizes:
            r = by_size[size].get(command)
            cells.append("" if r is None else "{:.1f} ({:.2f})".format(
                r["mean"] * 1e3, r["mean"] / best[size]))
        if any(cells):
            out.append("| `{}` | {} |".format(name, " | ".join(cells)))
    if len(out) <= 7:
        return []  # no sweep in this run
    out.append("")
    return out


def flat_section(results, sizes):
    out = ["## One huge directory", "",
           "One directory of numbered `.txt` files (`make_tree.py --flat`); "
           "ferrit's mean wall-clock time (and CPU time) over the other "
           "command's, the growth of ferrit's mean time from each size to "
           "the next, and ferrit's peak memory (median of the runs, KiB).", "",
           "| directory | workload | command | wall ms | CPU ms |", "|---|---|---|---:|---:|"]
    runs = {(size, group): load(results, "flat-" + size, group)
            for size in sizes for group in ["one-directory", "cold-one-directory"]}
    for size in sizes:
        for group in ["one-directory", "cold-one-directory"]:
            for name, r in runs[size, group].items():
                out.append("| {} | {} | `{}` | {:.1f} ± {:.1f} | {:.1f} |".format(
                    size, group, name, r["mean"] * 1e3, r["stddev"] * 1e3, cpu(r) * 1e3))
    out += ["", "| directory | measure | value | CPU | goal | |",
            "|---|---|---:|---:|---:|---|"]
    for size in sizes:
        for group, mine_name, other, goal in FLAT_COMPARISONS:
            if mine_name not in runs[size, group] or other not in runs[size, group]:
                continue
            mine, theirs = runs[size, group][mine_name], runs[size, group][other]
            ratio = mine["mean"] / theirs["mean"]
            judged = size == FLAT_GOAL_SIZE and goal is not None
            out.append("| {} | {}`{}` over `{}` | {:.2f} | {:.2f} | {} | {} |".format(
                size, "cold: " if group.startswith("cold") else "", mine_name, other, ratio,
                cpu(mine) / cpu(theirs), "≤ {}".format(goal) if judged else "",
                verdict(ratio, goal) if judged else ""))
    for smaller, larger in zip(sizes, sizes[1:]):
        a = runs[smaller, "one-directory"][FERRIT_FLAT]
        b = runs[larger, "one-directory"][FERRIT_FLAT]
        growth = b["mean"] / a["mean"]
        judged = larger == FLAT_GOAL_SIZE
        out.append("| {} → {} | growth of ferrit's time | {:.2f} | {:.2f} | {} | {} |".format(
            smaller, larger, growth, cpu(b) / cpu(a),
            "≤ {}".format(FLAT_GROWTH_GOAL) if judged else "",
            verdict(growth, FLAT_GROWTH_GOAL) if judged else ""))
    out += ["", "Mechanisms of large listings: `{}` over the variant without the "
            "mechanism, all cores (`taskset -c 0,1`, `0-3`); judged at {} as the "
            "reader pool's are.".format(FLAT_VERBOSE, FLAT_GOAL_SIZE), "",
            "| directory | mechanism | ratio | |", "|---|---|---:|---|"]
    for size in sizes:
        group = runs[size, "one-directory"]
        for variant in FLAT_MECHANISMS:
            ratios = []
            for cores in [None] + CORE_SETS:
                mine = FLAT_VERBOSE if cores is None else on(cores, FLAT_VERBOSE)
                other = mine + ", " + variant
                ratios.append(group[mine]["mean"] / group[other]["mean"]
                              if mine in group and other in group else None)
            if ratios[0] is None:
                continue
            judged = size == FLAT_GOAL_SIZE
            passes = ratios[0] <= GAIN_LIMIT and all(
                r is None or r <= NOISE_LIMIT for r in ratios[1:])
            out.append("| {} | `{}` | {:.2f} ({}) | {} |".format(
                size, variant, ratios[0],
                ", ".join("{:.2f}".format(r) if r is not None else "–" for r in ratios[1:]),
                ("passes" if passes else "**fails**") if judged else ""))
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

    goal_sizes = [s for s in sizes if s in GOAL_SIZES] or sizes
    out += ["## Goals", "",
            "ferrit's mean time over the other command's, both timed in one "
            "hyperfine batch (CPU: user + system over the other's).", ""]
    out += goals_table("The reader pool: no speed lost", POOL_GOALS,
                       lambda size, group: load(results, size, group), goal_sizes)
    out += mechanisms_section(results, goal_sizes)
    out += watch_section(results, goal_sizes)
    out += goals_table("Every mode as fast as the bare listing", MODE_GOALS,
                       lambda size, group: load(results, size, group), goal_sizes, GOAL_TREES)

    out += ["## Other ratios", "",
            "ferrit's time divided by the other command's, both timed in one "
            "hyperfine run. The goals of earlier work apply to the 100k and 300k "
            "trees and are judged on the mean.", "",
            "| tree | ferrit | compared with | mean | median | CPU | goal | |",
            "|---|---|---|---:|---:|---:|---:|---|"]
    for size in sizes:
        for group, mine, other, goal in COMPARISONS:
            runs = load(results, size, group)
            if mine not in runs or other not in runs:
                continue  # no baseline, or no cold rows
            a, b = runs[mine], runs[other]
            ratio = a["mean"] / b["mean"]
            judged = goal is not None and size in OLD_GOAL_SIZES
            met = verdict(ratio, goal) if judged else ""
            if other == FASTEST_COLD_PEER:
                other = "{} (`{}`)".format(other, b["command"])
            else:
                other = "`{}`".format(other)
            mine = "{}{}".format("cold: " if group.startswith("cold") else "",
                                 "`{}`".format(mine))
            out.append("| {} | {} | {} | {:.2f} | {:.2f} | {:.2f} | {} | {} |".format(
                size, mine, other, ratio, a["median"] / b["median"],
                cpu(a) / cpu(b), "≤ {}".format(goal) if goal else "", met))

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
