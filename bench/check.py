#!/usr/bin/env python3
"""Checks that ferrit and its peers find the same paths in one tree.

    bench/check.py FERRIT WALK_FLOOR TREE FD BFS4

Every workload that run.sh times is run once here; the paths each program
prints are put in one form (the path alone, in byte order) and compared.
A timing of two programs that do different work would mean nothing, so any
difference stops the benchmark.

ferrit's own output is also compared byte for byte between its default run,
a run with eight workers reading ahead from the start
(FERRIT_READ_AHEAD_WORKERS=8), one on one thread
(FERRIT_READ_AHEAD_WORKERS=0) and one on one core (taskset -c 0): the same
lines in the same order.
"""
import os
import subprocess
import sys


def run_bytes(command, environment=None):
    result = subprocess.run(command, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, check=False,
                            env=environment)
    if result.returncode != 0:
        sys.exit("check: {} failed ({}): {}".format(
            " ".join(command), result.returncode,
            result.stderr.decode(errors="replace")))
    return result.stdout


def run(command):
    return run_bytes(command).decode(
        "utf-8", errors="surrogateescape").splitlines()


def same_bytes_on_one_thread(ferrit, tree):
    """ferrit prints the same bytes whatever the number of workers."""
    one_thread = dict(os.environ, FERRIT_READ_AHEAD_WORKERS="0")
    # Reading ahead from the first directory on, whatever the cache.
    eight = dict(os.environ, FERRIT_READ_AHEAD_WORKERS="8")
    for arguments in (["-s", "-r", tree, "*.h"], ["-s", "-r", tree, "*.h;*.cpp"],
                      ["-r", tree, "*.h"], ["-s", "-1", "-r", tree, "needle.txt"],
                      ["-s", "--dirs", "--files", "-r", tree, "*"]):
        command = [ferrit] + arguments
        threaded = run_bytes(command)
        for name, other in (
                ("one thread", run_bytes(command, one_thread)),
                ("eight workers", run_bytes(command, eight)),
                ("one core", run_bytes(["taskset", "-c", "0"] + command))):
            if other != threaded:
                sys.exit("check: ferrit {}: the output on {} differs from "
                         "the threaded run's".format(" ".join(arguments), name))
    print("check: ferrit: the same bytes by default, with eight workers, on one "
          "thread and on one core, in every workload")


def after_tab(lines):
    # ferrit's verbose line: date, time, attributes and size, a tab, the path.
    return [line.split("\t", 1)[1] for line in lines]


def after_fields(lines, count):
    # find -printf '%TD %TT %M %s %p': the fields before the path hold no
    # blank.
    return [line.split(" ", count)[count] for line in lines]


def same(workload, outputs):
    names = list(outputs)
    reference = sorted(p.encode("utf-8", "surrogateescape")
                       for p in outputs[names[0]])
    if not reference:
        sys.exit("check: {}: {} found nothing".format(workload, names[0]))
    for name in names[1:]:
        paths = sorted(p.encode("utf-8", "surrogateescape")
                       for p in outputs[name])
        if paths != reference:
            missing = sorted(set(reference) - set(paths))[:5]
            extra = sorted(set(paths) - set(reference))[:5]
            sys.exit("check: {}: {} and {} differ ({} and {} paths); "
                     "only in the first: {}; only in the second: {}".format(
                         workload, names[0], name, len(reference), len(paths),
                         missing, extra))
    print("check: {}: {} paths, the same from {}".format(
        workload, len(reference), ", ".join(names)))


def main():
    ferrit, floor, tree, fd, bfs4 = sys.argv[1:6]
    tree = os.path.abspath(tree)

    same("one pattern", {
        "ferrit": run([ferrit, "-s", "-r", tree, "*.h"]),
        "find": run(["find", tree, "-name", "*.h"]),
        "fd -j1": run([fd, "-u", "-j1", "-g", "*.h", tree]),
        "fd": run([fd, "-u", "-g", "*.h", tree]),
        "bfs": run(["bfs", tree, "-name", "*.h"]),
        "bfs4": run([bfs4, tree, "-name", "*.h"]),
    })
    same("two patterns", {
        "ferrit": run([ferrit, "-s", "-r", tree, "*.h;*.cpp"]),
        "find": run(["find", tree, "(", "-name", "*.h", "-o", "-name",
                     "*.cpp", ")"]),
    })
    printf = ["-printf", "%TD %TT %M %s %p\\n"]
    same("verbose", {
        "ferrit": after_tab(run([ferrit, "-r", tree, "*.h"])),
        "ferrit -V": after_tab(run([ferrit, "-V", "-r", tree, "*.h"])),
        "find": after_fields(run(["find", tree, "-name", "*.h"] + printf), 4),
        "bfs": after_fields(run(["bfs", tree, "-name", "*.h", "!", "-type", "d"]
                                + printf), 4),
        "bfs4": after_fields(run([bfs4, tree, "-name", "*.h", "!", "-type", "d"]
                                 + printf), 4),
    })
    # The generated trees hold one needle; the Linux tree none.
    first = {
        "ferrit": run([ferrit, "-s", "-1", "-r", tree, "needle.txt"]),
        "fd": run([fd, "-u", "-1", "-g", "needle.txt", tree]),
        "find": run(["find", tree, "-name", "needle.txt", "-print", "-quit"]),
    }
    if any(first.values()):
        for name, lines in first.items():
            if len(lines) != 1:
                sys.exit("check: first match: {} printed {} lines".format(
                    name, len(lines)))
        same("first match", first)

    same_bytes_on_one_thread(ferrit, tree)

    # The floor must see the whole tree: as many directories and other
    # entries as find does.
    counted = run([floor, "-c", tree])[0]
    directories = len(run(["find", tree, "-mindepth", "1", "-type", "d"]))
    others = len(run(["find", tree, "-mindepth", "1", "!", "-type", "d"]))
    expected = "{} directories, {} other entries".format(directories, others)
    if counted != expected:
        sys.exit("check: floor: walk_floor saw '{}', find '{}'".format(
            counted, expected))
    print("check: floor: {}, as find sees them".format(expected))


if __name__ == "__main__":
    main()
