#!/usr/bin/env python3
"""Generates a seeded, source-like directory tree for the benchmarks.

    bench/make_tree.py DEST FILES [--seed N] [--flat]

The same seed and file count give the same tree on every machine: the same
directories, names and file sizes (files are sparse, so a 300k-file tree
costs inodes, not disk space). The tree holds exactly one file named
needle.txt, half-way through the tree in sorted depth-first order, for the
first-match workload. Directory names never match the benchmark patterns,
and extensions are lower case only, so finders that fold case for
lower-case patterns (fd's smart case) find the same paths as the others.

With --flat the tree is one directory of FILES files named
f0000000_<word>[_<word>].txt, made in a seeded random order, for the
workload of one huge directory.

A manifest (DEST.manifest) records the parameters and a digest of the
sorted path list; a tree whose manifest matches is not made again.
"""
import argparse
import hashlib
import itertools
import os
import random
import shutil
import sys

MAX_DEPTH = 8
FILES_PER_DIRECTORY = 16  # about what large source trees have on average

WORDS = (
    "alloc array buffer cache codec config core crypto debug device driver "
    "event file format graph hash index input io kernel layout lexer list "
    "loader map memory net node option parser path pipe pool queue render "
    "runtime scan schema server shell signal socket sort stream string sync "
    "table task test text thread time token tree type util value vector view "
    "window worker"
).split()

# (extension, weight). Lower case only; "" is a name without extension.
EXTENSIONS = [
    (".c", 14), (".h", 16), (".cpp", 12), (".hpp", 4), (".cc", 3),
    (".py", 6), (".js", 4), (".ts", 3), (".go", 3), (".rs", 3),
    (".java", 2), (".md", 3), (".txt", 3), (".json", 3), (".yml", 2),
    (".o", 4), (".S", 1), (".in", 1), (".cmake", 1), (".mk", 1),
    (".h.in", 1), (".cpp.orig", 1), ("", 2),
]

SPECIAL_FILES = ["README.md", "Makefile", "CMakeLists.txt", "LICENSE",
                 "Kconfig", "BUILD", "meson.build"]
DOT_FILES = [".gitignore", ".clang-format", ".editorconfig", ".gitattributes",
             ".mailmap", ".travis.yml"]
DIRECTORY_NAMES = ["src", "include", "lib", "tests", "docs", "tools",
                   "scripts", "examples", "internal", "platform", "third_party",
                   "arch", "drivers", "fs", "net", "common", "bench", "build"]
DOT_DIRECTORIES = [".github", ".vscode", ".cache", ".config"]


def word(rng):
    return rng.choice(WORDS)


def file_name(rng):
    roll = rng.random()
    if roll < 0.02:
        return rng.choice(DOT_FILES)
    if roll < 0.04:
        return rng.choice(SPECIAL_FILES)
    if roll < 0.06:
        # Names with blanks, as copies and notes get them.
        return rng.choice(["Copy of ", "notes ", "old "]) + word(rng) + \
            rng.choice([".txt", ".md", ".h", ".cpp", " (2).c"])
    stem = word(rng)
    if rng.random() < 0.6:
        stem += rng.choice("_-") + word(rng)
    if rng.random() < 0.3:
        stem += str(rng.randrange(100))
    extension = rng.choices([e for e, _ in EXTENSIONS],
                            weights=[w for _, w in EXTENSIONS])[0]
    return stem + extension


def directory_name(rng):
    roll = rng.random()
    if roll < 0.03:
        return rng.choice(DOT_DIRECTORIES)
    if roll < 0.35:
        return rng.choice(DIRECTORY_NAMES)
    if roll < 0.40:
        return word(rng) + " " + word(rng)  # a blank in a directory name
    return word(rng) + rng.choice(["", "_", "-"]) + word(rng)


def plan(files, seed):
    """Returns (directories, files): relative paths and (path, size) pairs."""
    rng = random.Random(seed)
    directory_count = max(1, files // FILES_PER_DIRECTORY)
    directories = [""]  # the root
    depth = {"": 0}
    children = {"": set()}
    while len(directories) < directory_count:
        # A random existing directory that may still grow deeper: this makes
        # a few wide top levels and long thin branches, as real trees have.
        parent = rng.choice(directories)
        if depth[parent] >= MAX_DEPTH:
            continue
        name = directory_name(rng)
        if name in children[parent]:
            continue
        children[parent].add(name)
        path = name if parent == "" else parent + "/" + name
        directories.append(path)
        depth[path] = depth[parent] + 1
        children[path] = set()

    # Directory sizes vary a lot: a few large directories, many small ones.
    # The cap keeps the largest directory at a few hundred entries whatever
    # the tree's size, so that trees of different sizes differ in how many
    # directories they have, not in how large the largest one is.
    weights = [min(rng.paretovariate(1.3), 120.0) for _ in directories]
    cumulative = list(itertools.accumulate(weights))
    placed = []
    taken = {d: set(children[d]) for d in directories}
    while len(placed) < files - 1:
        directory = rng.choices(directories, cum_weights=cumulative)[0]
        name = file_name(rng)
        if name in taken[directory] or name == "needle.txt":
            continue
        taken[directory].add(name)
        size = int(rng.expovariate(1 / 12000))
        placed.append((name if directory == "" else directory + "/" + name,
                       size))

    # The needle: half-way through the tree in sorted depth-first order, in
    # a directory at least three levels down when there is one.
    ordered = sorted(directories, key=lambda d: d.encode().split(b"/"))
    deep = [d for d in ordered if depth[d] >= 3] or ordered
    needle_dir = deep[len(deep) // 2]
    placed.append((needle_dir + "/needle.txt" if needle_dir else "needle.txt",
                   1234))
    return directories, placed


def plan_flat(files, seed):
    """One directory of `files` numbered .txt files, in a seeded order."""
    rng = random.Random(seed)
    placed = []
    for number in range(files):
        stem = "f{:07d}_{}".format(number, word(rng))
        if rng.random() < 0.5:
            stem += "_" + word(rng)
        placed.append((stem + ".txt", 0))
    # Made out of order, so that the order in which the directory is read
    # owes nothing to the order of the names.
    rng.shuffle(placed)
    return [""], placed


def digest(paths):
    hasher = hashlib.sha256()
    for path in sorted(paths):
        hasher.update(path.encode("utf-8", "surrogateescape") + b"\n")
    return hasher.hexdigest()


def planned_paths(directories, files):
    return [d + "/" for d in directories] + [f for f, _ in files]


def existing_paths(root):
    """The tree as it is on disk, in the form of planned_paths."""
    paths = []
    for directory, subdirectories, names in os.walk(root):
        relative = os.path.relpath(directory, root)
        relative = "" if relative == "." else relative
        paths.append(relative + "/")
        for name in names:
            paths.append(os.path.join(relative, name))
    return paths


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dest")
    parser.add_argument("files", type=int)
    parser.add_argument("--seed", type=int, default=8)
    parser.add_argument("--flat", action="store_true",
                        help="one directory of numbered .txt files")
    args = parser.parse_args()

    make = plan_flat if args.flat else plan
    directories, files = make(args.files, args.seed)
    expected = digest(planned_paths(directories, files))
    manifest = "{}seed={} files={} directories={} sha256={}\n".format(
        "flat " if args.flat else "", args.seed, len(files), len(directories),
        expected)
    manifest_path = args.dest.rstrip("/") + ".manifest"
    if os.path.isdir(args.dest) and os.path.exists(manifest_path):
        with open(manifest_path) as existing:
            # The manifest says how the tree was made; the walk, that
            # nothing was added or removed since.
            if (existing.read() == manifest and
                    digest(existing_paths(args.dest)) == expected):
                print("make_tree: {} is up to date".format(args.dest))
                return 0
    if os.path.exists(args.dest):
        shutil.rmtree(args.dest)
    if os.path.exists(manifest_path):
        os.remove(manifest_path)

    for directory in directories:
        os.makedirs(os.path.join(args.dest, directory), exist_ok=True)
    for path, size in files:
        with open(os.path.join(args.dest, path), "wb") as handle:
            handle.truncate(size)
    with open(manifest_path, "w") as out:
        out.write(manifest)
    sys.stdout.write("make_tree: " + args.dest + ": " + manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
