#!/usr/bin/env bash
# Times ferrit against GNU find, fd, Debian's bfs and bfs 4 on seeded,
# source-like trees and on a Linux source tree (warm cache, cold cache, on
# one thread, on four cores, two and one), and against find and bfs on single
# huge directories, after checking that the programs find the same paths
# and that ferrit prints the same bytes on one thread as on many.
#
#   bench/run.sh [TREE...]    trees: sizes in thousands of files, and "linux"
#                             (default linux 100 300)
#   bench/run.sh flat         the single directories alone
#
# Environment (all optional):
#   RUNS=10 WARMUP=3   timed and warm-up runs of each command (hyperfine)
#   ROUNDS=5           the runs of a group are split into rounds of at least
#                      two runs, each with the commands in a turned order
#   MEMORY_RUNS=11     runs of each ferrit command for its peak memory (median kept)
#   SEED=8             seed of the trees
#   FLAT_SIZES="30 100 300"  sizes of the single directories, in thousands of
#                      files; empty for none
#   BENCH_OUT=bench/out      trees and the floor program (git-ignored)
#   RESULTS=bench/results    JSON and markdown results, summary.md
#   FERRIT=...         a ferrit binary to time instead of building one in build/bench
#   BFS4=...           a bfs 4 binary to time instead of building one
#                      (BUILD_BFS4=../shared/peers/build-bfs.sh builds it)
#   BASELINE=commit    also build ferrit at that commit (into BENCH_OUT) and
#                      time it beside this one on all cores, one thread,
#                      taskset -c 0,1, 0-3 and 0, warm and cold, and in
#                      verbose mode
#   COLD_RUNS=5        timed runs of each cold-cache command; 0 for none
#                      (cold rows need root to drop the page cache)
#   VARIANTS="walk-closes table-grows memory-readers walk-waits"
#                      this ferrit without one mechanism each (see below),
#                      timed beside it; empty for none
#   ONE_THREAD_VARIANTS="", COLD_VARIANTS="memory-readers disk-readers-12"
#                      of those, the ones also timed on one thread, and cold
#                      (all cores, taskset -c 0,1 and 0-3)
#   FLAT_VARIANTS="walk-describes listing-whole describe-waits parts-8-readers"
#                      variants timed in the single directories instead
#                      (verbose, all cores, taskset -c 0,1 and 0-3)
#   VERSION_VARIANTS="version-parts place-reopen"
#                      variants timed with -V in the verbose workload
#                      (all cores, taskset -c 0,1 and 0-3)
#   CLEAN=1            remove the trees when done
#
# Needs hyperfine, GNU find, fd (fdfind on Debian), bfs, taskset, GNU time
# at /usr/bin/time, python3, a C compiler, cmake and ninja; bfs 4 is built
# by ../shared/peers/build-bfs.sh, and the Linux tree comes from Debian's
# linux-source-6.12 (/usr/src/linux-source-6.12.tar.xz), unpacked once.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-10}
WARMUP=${WARMUP:-3}
ROUNDS=${ROUNDS:-5}
MEMORY_RUNS=${MEMORY_RUNS:-11}
SEED=${SEED:-8}
BENCH_OUT=${BENCH_OUT:-bench/out}
RESULTS=${RESULTS:-bench/results}
FLAT_SIZES=${FLAT_SIZES-30 100 300}
COLD_RUNS=${COLD_RUNS:-5}
sizes=("$@")
if [ "${1:-}" = flat ]; then
  sizes=()
elif [ ${#sizes[@]} -eq 0 ]; then
  sizes=(linux 100 300)
fi
read -r -a flat_sizes <<<"$FLAT_SIZES"

if [ "$RUNS" -lt 5 ]; then
  echo "run.sh: RUNS must be at least 5" >&2
  exit 2
fi
FD=$(command -v fdfind || command -v fd || true)
for tool in hyperfine find bfs taskset python3 cc cmake ninja; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
[ -n "$FD" ] || { echo "run.sh: fd (fdfind) is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run.sh: GNU time (/usr/bin/time) is missing" >&2; exit 1; }
BUILD_BFS4=${BUILD_BFS4:-../shared/peers/build-bfs.sh}
[ -n "${BFS4:-}" ] || [ -x "$BUILD_BFS4" ] ||
  { echo "run.sh: $BUILD_BFS4 is missing (BFS4=path gives a bfs 4 binary)" >&2; exit 1; }
LINUX_TARBALL=/usr/src/linux-source-6.12.tar.xz
for size in "${sizes[@]}"; do
  if [ "$size" = linux ] && [ ! -f "$LINUX_TARBALL" ]; then
    echo "run.sh: $LINUX_TARBALL is missing (Debian package linux-source-6.12)" >&2
    exit 1
  fi
done

mkdir -p "$BENCH_OUT" "$RESULTS"
BENCH_OUT=$(cd "$BENCH_OUT" && pwd)
RESULTS=$(cd "$RESULTS" && pwd)
[ -n "${BFS4:-}" ] || BFS4=$("$BUILD_BFS4" "$BENCH_OUT/bfs-4.1.4")

if [ -z "${FERRIT:-}" ]; then
  # A release build of its own, without the tests (and so without
  # GoogleTest), beside the presets' build directories.
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFERRIT_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench --target ferrit >/dev/null
  FERRIT=$PWD/build/bench/bin/ferrit
fi
baseline_rows=()
if [ -n "${BASELINE:-}" ]; then
  # The given commit's ferrit, built from its own sources.
  source_dir=$BENCH_OUT/baseline-src
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  git archive "$BASELINE" | tar -x -C "$source_dir"
  cmake -S "$source_dir" -B "$BENCH_OUT/baseline-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DFERRIT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BENCH_OUT/baseline-build" --target ferrit >/dev/null
  BASELINE_FERRIT=$BENCH_OUT/baseline-build/bin/ferrit
fi

# Variants of this ferrit, each without one mechanism of the walk, timed
# beside it on all cores, on two and on four: a mechanism stays only where
# it pays.
# Each is this tree's sources with one edit (VARIANTS= for none).
VARIANTS=${VARIANTS-walk-closes table-grows memory-readers walk-waits}
# The variants timed in the single directories instead.
FLAT_VARIANTS=${FLAT_VARIANTS-walk-describes listing-whole describe-waits parts-8-readers}
# The variants of reading the version column, timed with -V in the verbose
# workload.
VERSION_VARIANTS=${VERSION_VARIANTS-version-parts place-reopen}
declare -A variant_file=([walk-closes]=walk/reader_pool.cpp
                         [walk-describes]=walk/reader_pool.cpp
                         [listing-whole]=platform/posix/listing_read.cpp
                         [describe-waits]=walk/reader_pool.cpp
                         [parts-8-readers]=walk/read_ahead_workers.cpp
                         [table-grows]=walk/read_ahead_workers.cpp
                         [memory-readers]=walk/read_ahead_workers.cpp
                         [disk-readers-12]=walk/read_ahead_workers.cpp
                         [walk-waits]=walk/read_ahead_workers.cpp
                         [version-parts]=walk/read_job.cpp
                         [place-reopen]=platform/posix/file_source.cpp)
declare -A variant_edit=(
  # The walk examines a large listing it read itself alone, entry by entry
  # as its lines are written.
  [walk-describes]='s/: !details || count < kLeastEntriesToShare)/: true)/'
  # A large listing is read whole, by one thread, never in parts.
  [listing-whole]='s/if ((traits \& kTraitHashPositions) == 0 || run.ended) return false;/return false;/'
  # The walk waits for every part of a large listing to be examined before
  # it writes the first line.
  [describe-waits]='s/  job.listing.AwaitHeld(0);/  job.listing.AwaitHeld(SIZE_MAX - 1);/'
  # The parts of a large listing have no more readers than read ahead.
  [parts-8-readers]='s/mode.threads_for_parts = std::min(cores - 1, 16u);/mode.threads_for_parts = mode.threads;/'
  # The walk waits for a read in progress without taking queued requests,
  # where no core is spare.
  [walk-waits]='s/mode.walk_helps = !mode.spare_core \&\& !limited;/mode.walk_helps = false;/'
  # A listing read ahead holds the version column of all its files, however
  # many, read by its one reader.
  [version-parts]='s/platform::HeldEntryCount(job.listing) < kLeastEntriesToShareVersions) {/true) {/'
  # Files are opened as a place, then again through the table in /proc, as
  # where the system cannot open regular files alone.
  [place-reopen]='s/regular_open_ = posix::RegularOpenWorks();/regular_open_ = false;/'
  # The walk closes the directories it is done with itself.
  [walk-closes]='s/readers_close_(mode.spare_core \&\& close_slots_ > 0)/readers_close_(false)/'
  # The table of descriptors is left to grow as the walk's readers run.
  [table-grows]='s/^  platform::ReserveDescriptors(/  if (false) platform::ReserveDescriptors(/'
  # No more readers when reads wait on the disk (also timed with a cold cache).
  [memory-readers]='s/mode.threads_for_disk = std::min(2 \* mode.threads, 16u);/mode.threads_for_disk = mode.threads;/'
  # At most 12 readers once reads wait on the disk, not 16 (timed cold: the
  # time and the CPU that more readers trade).
  [disk-readers-12]='s/mode.threads_for_disk = std::min(2 \* mode.threads, 16u);/mode.threads_for_disk = std::min(2 * mode.threads, 12u);/'
)
# The variants also timed on one thread.
ONE_THREAD_VARIANTS=${ONE_THREAD_VARIANTS-}
# The variants also timed with a cold cache.
COLD_VARIANTS=${COLD_VARIANTS-memory-readers disk-readers-12}
declare -A variant_ferrit=()
for variant in $VARIANTS $FLAT_VARIANTS $VERSION_VARIANTS $COLD_VARIANTS; do
  [ -z "${variant_ferrit[$variant]:-}" ] || continue  # built already
  source_dir=$BENCH_OUT/variant-$variant-src
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  git ls-files -z | xargs -0 tar -c | tar -x -C "$source_dir"
  before=$(md5sum "$source_dir/${variant_file[$variant]}")
  sed -i "${variant_edit[$variant]}" "$source_dir/${variant_file[$variant]}"
  if [ "$before" = "$(md5sum "$source_dir/${variant_file[$variant]}")" ]; then
    echo "run.sh: the edit of variant $variant no longer applies" >&2
    exit 1
  fi
  cmake -S "$source_dir" -B "$BENCH_OUT/variant-$variant-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DFERRIT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BENCH_OUT/variant-$variant-build" --target ferrit >/dev/null
  variant_ferrit[$variant]=$BENCH_OUT/variant-$variant-build/bin/ferrit
done

# Cold cache: the page cache (and the directory and inode caches) dropped
# before every timed run, which needs root.
cold=0
cold_note=""
if [ "$COLD_RUNS" -gt 0 ]; then
  if [ -w /proc/sys/vm/drop_caches ]; then
    cold=1
  else
    cold_note="cold-cache rows skipped: dropping the page cache needs root"
    echo "run.sh: $cold_note" >&2
  fi
fi
FLOOR=$BENCH_OUT/walk_floor
cc -O2 -pthread -o "$FLOOR" bench/walk_floor.c

# Address randomisation alone moves the peak by up to ~10% from run to run
# (the kernel maps the pages of the program and its libraries in blocks
# around each fault, and where a block falls follows the random addresses),
# so it is switched off for the memory runs where setarch can.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  no_aslr=(setarch "$(uname -m)" -R)
fi

# Dates are written the same way by both sides of the verbose workload.
export LC_ALL=C TZ=UTC
# The verbose line's columns, as find and bfs write them.
PRINTF='%TD %TT %M %s %p\n'
# The few cores of smaller machines, which this one stands in for: two, and
# four.
CORE_SETS=(0,1 0-3)

{
  echo "# Benchmark environment"
  echo
  echo "- date: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "- ferrit: $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- . ':!bench/results' 2>/dev/null || echo ' (with local changes)')"
  echo "- kernel: $(uname -sr), $(nproc) CPUs: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
  echo "- file system of the trees: $(stat -f -c %T "$BENCH_OUT")"
  echo "- $(hyperfine --version), $(find --version | head -1), $("$FD" --version), $(bfs --version | head -1) (bfs), $("$BFS4" --version | head -1) (bfs4)"
  echo "- runs: $RUNS timed in up to $ROUNDS rounds, the commands' order turned each round, after $WARMUP warm-up runs (1 in later rounds); peak memory: median of $MEMORY_RUNS runs$([ ${#no_aslr[@]} -gt 0 ] && echo ', address randomisation off')"
  echo "- trees: bench/make_tree.py, seed $SEED; linux: $(basename "$LINUX_TARBALL"), unpacked"
  echo "- ferrit's readers: $(nproc) cores, FERRIT_READ_AHEAD_WORKERS=${FERRIT_READ_AHEAD_WORKERS:-unset (the rule of doc/ferrit.1)}"
  echo "- cold cache: $([ $cold = 1 ] && echo "$COLD_RUNS runs, page cache dropped before each" || echo "${cold_note:-not measured}")"
  [ -z "${BASELINE_FERRIT:-}" ] || echo "- baseline: ferrit at $(git rev-parse --short "$BASELINE")"
  echo "- load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
} >"$RESULTS/environment.md"

# Appends to the array named $1 a label and a command for each variant
# named after $2 (ferrit's option, -s or -V), searching the tree T for
# '*.h': on all cores, then on each of CORE_SETS.
variant_rows() {
  local -n rows=$1
  local option=$2 variant set
  shift 2
  for variant in "$@"; do
    rows+=("ferrit $option -r T '*.h', $variant" "${variant_ferrit[$variant]} $option -r $T '*.h'")
    for set in "${CORE_SETS[@]}"; do
      rows+=("taskset -c $set ferrit $option -r T '*.h', $variant"
             "taskset -c $set ${variant_ferrit[$variant]} $option -r $T '*.h'")
    done
  done
}

# hyperfine over one group of commands, run side by side: NAME, then
# LABEL COMMAND pairs. Without a shell (-N), so the shell's start is not
# timed; hyperfine splits each command as a shell would.
#
# hyperfine runs all of one command's runs before the next command's, so a
# machine that is slower for a minute (other guests, page cache reclaim)
# is slower for one command only and moves their ratio by 10 to 30%. The
# runs are therefore split into rounds (ROUNDS, each of at least two runs),
# each round with the commands in a turned order, and merged into one
# result per command (merge_rounds.py). The first round warms up WARMUP
# times, the others once.
MERGE_ROUNDS=$PWD/bench/merge_rounds.py
hyperfine_extra=()
time_group() {
  local directory=$1 group=$2
  shift 2
  local names=() commands=()
  while [ $# -gt 0 ]; do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  local count=${#names[@]} rounds=$ROUNDS
  [ "$rounds" -le $((RUNS / 2)) ] || rounds=$((RUNS / 2))
  [ "$rounds" -ge 1 ] || rounds=1
  local parts=() round warmup runs at i
  for ((round = 0; round < rounds; ++round)); do
    # RUNS shared out: the first rounds take one more where it does not divide.
    runs=$((RUNS / rounds + (round < RUNS % rounds ? 1 : 0)))
    warmup=$WARMUP
    [ "$round" -eq 0 ] || [ "$WARMUP" -eq 0 ] || warmup=1
    local arguments=()
    for ((i = 0; i < count; ++i)); do
      at=$(((i + round) % count))
      arguments+=(--command-name "${names[$at]}" "${commands[$at]}")
    done
    parts+=("$directory/$group.round-$round.json")
    hyperfine -N --style basic --warmup "$warmup" --runs "$runs" \
      "${hyperfine_extra[@]}" --export-json "${parts[-1]}" "${arguments[@]}"
  done
  python3 "$MERGE_ROUNDS" "$directory/$group.json" "$directory/$group.md" \
    "${parts[@]}"
  rm -f "${parts[@]}"
}

# time_group with the page cache dropped before every run, no warm-up.
time_cold_group() {
  local saved_runs=$RUNS saved_warmup=$WARMUP
  RUNS=$COLD_RUNS WARMUP=0
  hyperfine_extra=(--prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'")
  time_group "$@"
  hyperfine_extra=()
  RUNS=$saved_runs WARMUP=$saved_warmup
}

# Peak resident memory in KiB of one command: the median of MEMORY_RUNS.
# Runs without address randomisation (see no_aslr).
peak_memory() {
  local report
  report=$(mktemp)
  for _ in $(seq "$MEMORY_RUNS"); do
    "${no_aslr[@]}" /usr/bin/time -v -o "$report" "$@" >/dev/null
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$report"
  done | sort -n | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'
  rm -f "$report"
}

memory=$RESULTS/memory.tsv
[ ${#sizes[@]} -eq 0 ] || printf 'size\tcommand\tpeak_kib\n' >"$memory"

for size in "${sizes[@]}"; do
  if [ "$size" = linux ]; then
    label=linux
    tree=$BENCH_OUT/linux-source-6.12
    if [ ! -d "$tree" ]; then
      echo "run.sh: unpacking $LINUX_TARBALL"
      tar -xJf "$LINUX_TARBALL" -C "$BENCH_OUT"
    fi
  else
    label=${size}k
    tree=$BENCH_OUT/tree-${size}k
    python3 bench/make_tree.py "$tree" "$((size * 1000))" --seed "$SEED"
  fi
  directory=$RESULTS/$label
  mkdir -p "$directory"
  echo "run.sh: === $label ==="
  python3 bench/check.py "$FERRIT" "$FLOOR" "$tree" "$FD" "$BFS4" | tee "$directory/check.txt"

  T="'$tree'"
  time_group "$directory" one-pattern \
    "walk_floor T" "$FLOOR $T" \
    "walk_floor -2 T" "$FLOOR -2 $T" \
    "ferrit -s -r T '*.h'" "$FERRIT -s -r $T '*.h'" \
    "ferrit -s -r T '*.h', one thread" "env FERRIT_READ_AHEAD_WORKERS=0 $FERRIT -s -r $T '*.h'" \
    "find T -name '*.h'" "find $T -name '*.h'" \
    "fdfind -u -j1 -g '*.h' T" "$FD -u -j1 -g '*.h' $T" \
    "fdfind -u -g '*.h' T" "$FD -u -g '*.h' $T" \
    "bfs T -name '*.h'" "bfs $T -name '*.h'" \
    "bfs4 T -name '*.h'" "$BFS4 $T -name '*.h'"
  # One core: the rule starts no reader, so this is the single-threaded
  # walk, beside the baseline's when there is one.
  one_core=("taskset -c 0 ferrit -s -r T '*.h'" "taskset -c 0 $FERRIT -s -r $T '*.h'")
  [ -z "${BASELINE_FERRIT:-}" ] ||
    one_core+=("taskset -c 0 baseline -s -r T '*.h'" "taskset -c 0 $BASELINE_FERRIT -s -r $T '*.h'")
  time_group "$directory" one-core "${one_core[@]}" \
    "taskset -c 0 walk_floor T" "taskset -c 0 $FLOOR $T"
  # Every way of running beside the baseline's, in one batch: all cores,
  # one thread, two cores and four (the machines with few cores), with
  # bfs 4 on the same cores.
  cores=()
  for side in ferrit baseline; do
    binary=$FERRIT
    if [ $side = baseline ]; then
      [ -n "${BASELINE_FERRIT:-}" ] || continue
      binary=$BASELINE_FERRIT
    fi
    cores+=("$side -s -r T '*.h'" "$binary -s -r $T '*.h'"
            "$side -s -r T '*.h', one thread"
            "env FERRIT_READ_AHEAD_WORKERS=0 $binary -s -r $T '*.h'")
    for set in "${CORE_SETS[@]}"; do
      cores+=("taskset -c $set $side -s -r T '*.h'" "taskset -c $set $binary -s -r $T '*.h'")
    done
  done
  for set in "${CORE_SETS[@]}"; do
    cores+=("taskset -c $set bfs4 T -name '*.h'" "taskset -c $set $BFS4 $T -name '*.h'")
  done
  for variant in $ONE_THREAD_VARIANTS; do
    [ -n "${variant_ferrit[$variant]:-}" ] &&
      cores+=("ferrit -s -r T '*.h', one thread, $variant"
              "env FERRIT_READ_AHEAD_WORKERS=0 ${variant_ferrit[$variant]} -s -r $T '*.h'")
  done
  time_group "$directory" cores "${cores[@]}"
  # The variants in one batch with this ferrit: on all cores, on two cores
  # and on four.
  variants=()
  for set in "${CORE_SETS[@]}"; do
    variants+=("taskset -c $set ferrit -s -r T '*.h'" "taskset -c $set $FERRIT -s -r $T '*.h'")
  done
  # shellcheck disable=SC2086
  variant_rows variants -s $VARIANTS
  [ -z "$VARIANTS" ] ||
    time_group "$directory" variants \
      "ferrit -s -r T '*.h'" "$FERRIT -s -r $T '*.h'" "${variants[@]}"
  time_group "$directory" two-patterns \
    "ferrit -s -r T '*.h;*.cpp'" "$FERRIT -s -r $T '*.h;*.cpp'" \
    "find T ( -name '*.h' -o -name '*.cpp' )" "find $T ( -name '*.h' -o -name '*.cpp' )"
  # Every mode against the bare listing, and the peers writing the same
  # columns; on one thread and few cores beside the baseline's and bfs 4.
  verbose=("ferrit -s -r T '*.h'" "$FERRIT -s -r $T '*.h'"
           "ferrit -r T '*.h'" "$FERRIT -r $T '*.h'"
           "ferrit -V -r T '*.h'" "$FERRIT -V -r $T '*.h'"
           "find T -name '*.h' -printf '$PRINTF'" "find $T -name '*.h' -printf '$PRINTF'"
           "bfs T -name '*.h' ! -type d -printf '$PRINTF'"
           "bfs $T -name '*.h' ! -type d -printf '$PRINTF'"
           "bfs4 T -name '*.h' ! -type d -printf '$PRINTF'"
           "$BFS4 $T -name '*.h' ! -type d -printf '$PRINTF'"
           "ferrit -r T '*.h', one thread" "env FERRIT_READ_AHEAD_WORKERS=0 $FERRIT -r $T '*.h'")
  [ -z "${BASELINE_FERRIT:-}" ] ||
    verbose+=("baseline -r T '*.h', one thread"
              "env FERRIT_READ_AHEAD_WORKERS=0 $BASELINE_FERRIT -r $T '*.h'")
  for set in "${CORE_SETS[@]}"; do
    verbose+=("taskset -c $set ferrit -r T '*.h'" "taskset -c $set $FERRIT -r $T '*.h'"
              "taskset -c $set bfs4 T -name '*.h' ! -type d -printf '$PRINTF'"
              "taskset -c $set $BFS4 $T -name '*.h' ! -type d -printf '$PRINTF'")
    [ -z "${BASELINE_FERRIT:-}" ] ||
      verbose+=("taskset -c $set baseline -r T '*.h'"
                "taskset -c $set $BASELINE_FERRIT -r $T '*.h'")
    [ -z "$VERSION_VARIANTS" ] ||
      verbose+=("taskset -c $set ferrit -V -r T '*.h'" "taskset -c $set $FERRIT -V -r $T '*.h'")
  done
  # shellcheck disable=SC2086
  variant_rows verbose -V $VERSION_VARIANTS
  time_group "$directory" verbose "${verbose[@]}"
  time_group "$directory" first-match \
    "ferrit -s -1 -r T needle.txt" "$FERRIT -s -1 -r $T needle.txt" \
    "fdfind -u -1 -g needle.txt T" "$FD -u -1 -g needle.txt $T" \
    "find T -name needle.txt -print -quit" "find $T -name needle.txt -print -quit"
  if [ $cold = 1 ]; then
    # As warm: every way of running beside the baseline's, the variants
    # that count with a cold cache on all cores and few, and the peers.
    cold_rows=()
    for side in ferrit baseline; do
      binary=$FERRIT
      if [ $side = baseline ]; then
        [ -n "${BASELINE_FERRIT:-}" ] || continue
        binary=$BASELINE_FERRIT
      fi
      cold_rows+=("$side -s -r T '*.h'" "$binary -s -r $T '*.h'"
                  "$side -s -r T '*.h', one thread"
                  "env FERRIT_READ_AHEAD_WORKERS=0 $binary -s -r $T '*.h'")
      for set in "${CORE_SETS[@]}"; do
        cold_rows+=("taskset -c $set $side -s -r T '*.h'" "taskset -c $set $binary -s -r $T '*.h'")
      done
    done
    # shellcheck disable=SC2086
    variant_rows cold_rows -s $COLD_VARIANTS
    time_cold_group "$directory" cold-one-pattern "${cold_rows[@]}" \
      "find T -name '*.h'" "find $T -name '*.h'" \
      "fdfind -u -g '*.h' T" "$FD -u -g '*.h' $T" \
      "bfs T -name '*.h'" "bfs $T -name '*.h'" \
      "bfs4 T -name '*.h'" "$BFS4 $T -name '*.h'"
    time_cold_group "$directory" cold-verbose \
      "ferrit -s -r T '*.h'" "$FERRIT -s -r $T '*.h'" \
      "ferrit -r T '*.h'" "$FERRIT -r $T '*.h'" \
      "ferrit -V -r T '*.h'" "$FERRIT -V -r $T '*.h'" \
      "find T -name '*.h' -printf '$PRINTF'" "find $T -name '*.h' -printf '$PRINTF'" \
      "bfs4 T -name '*.h' ! -type d -printf '$PRINTF'" \
      "$BFS4 $T -name '*.h' ! -type d -printf '$PRINTF'"
  fi

  for arguments in "-s -r|*.h" "-s -r|*.h;*.cpp" "-r|*.h" "-s -1 -r|needle.txt"; do
    options=${arguments%%|*}
    patterns=${arguments#*|}
    # shellcheck disable=SC2086 # the options are meant to split
    kib=$(peak_memory "$FERRIT" $options "$tree" "$patterns")
    printf '%s\t%s\t%s\n' "$label" "ferrit $options T '$patterns'" "$kib" >>"$memory"
    # The same search with its worker on the walk's core. The kernel keeps
    # its count of a process's resident pages per core and adds each core's
    # share to the total in batches (32 pages here), so the peak of threads
    # that fault pages on two cores reads back up to a few batches (128 KiB
    # each) off, differently from run to run; on one core it is exact.
    # Asked for one worker, the engine on one core also keeps its whole
    # listing budget (on two, half of it while reads are fast): an upper
    # bound of the default run's memory, counted exactly.
    # shellcheck disable=SC2086
    kib=$(peak_memory env FERRIT_READ_AHEAD_WORKERS=1 taskset -c 0 "$FERRIT" $options "$tree" "$patterns")
    printf '%s\t%s\t%s\n' "$label" "ferrit $options T '$patterns', one worker on one core" "$kib" >>"$memory"
  done
  if [ $cold = 1 ]; then
    # The peak with a cold cache, when reads wait on the disk and the
    # listings held ahead are the most.
    kib=$(for _ in $(seq "$MEMORY_RUNS"); do
      sync; echo 3 >/proc/sys/vm/drop_caches
      "${no_aslr[@]}" /usr/bin/time -v -o "$BENCH_OUT/cold-memory" "$FERRIT" -s -r "$tree" '*.h' >/dev/null
      sed -n 's/.*Maximum resident set size (kbytes): //p' "$BENCH_OUT/cold-memory"
    done | sort -n | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }')
    printf '%s\t%s\t%s\n' "$label" "cold: ferrit -s -r T '*.h'" "$kib" >>"$memory"
  fi
done

# One huge directory: the listing of a single directory must grow linearly
# with its size, in time and memory.
flat_memory=$RESULTS/memory-flat.tsv
printf 'size\tcommand\tpeak_kib\n' >"$flat_memory"
for size in "${flat_sizes[@]}"; do
  flat=$BENCH_OUT/flat-${size}k
  directory=$RESULTS/flat-${size}k
  mkdir -p "$directory"
  echo "run.sh: === one directory of ${size}k files ==="
  python3 bench/make_tree.py "$flat" "$((size * 1000))" --seed "$SEED" --flat
  # The same paths from the three, and every file.
  reference=$(mktemp)
  "$FERRIT" -s -r "$flat" '*.txt' | sort >"$reference"
  for peer in find bfs "$BFS4"; do
    if ! "$peer" "$flat" -name '*.txt' | sort | cmp -s - "$reference"; then
      echo "run.sh: ferrit and $peer differ on $flat" >&2
      exit 1
    fi
  done
  count=$(wc -l <"$reference")
  rm -f "$reference"
  if [ "$count" -ne "$((size * 1000))" ]; then
    echo "run.sh: ferrit found $count of $((size * 1000)) files in $flat" >&2
    exit 1
  fi
  echo "check: one directory: $count paths, the same from ferrit, find, bfs, bfs4" |
    tee "$directory/check.txt"

  D="'$flat'"
  flat_rows=("ferrit -s -r D '*.txt'" "$FERRIT -s -r $D '*.txt'"
             "ferrit -r D '*.txt'" "$FERRIT -r $D '*.txt'"
             "ferrit -V -r D '*.txt'" "$FERRIT -V -r $D '*.txt'"
             "find D -name '*.txt'" "find $D -name '*.txt'"
             "bfs D -name '*.txt'" "bfs $D -name '*.txt'"
             "bfs4 D -name '*.txt'" "$BFS4 $D -name '*.txt'"
             "bfs4 D -name '*.txt' ! -type d -printf '$PRINTF'"
             "$BFS4 $D -name '*.txt' ! -type d -printf '$PRINTF'")
  # A large listing the walk reads itself, examined in parts by the readers
  # and the walk together, against the walk examining it alone; on all
  # cores, two and four.
  for cores in 0,1 0-3; do
    flat_rows+=("taskset -c $cores ferrit -r D '*.txt'" "taskset -c $cores $FERRIT -r $D '*.txt'")
  done
  for variant in $FLAT_VARIANTS; do
    for cores in "" 0,1 0-3; do
      set_cores=${cores:+taskset -c $cores }
      flat_rows+=("${set_cores}ferrit -r D '*.txt', $variant"
                  "$set_cores${variant_ferrit[$variant]} -r $D '*.txt'")
    done
  done
  time_group "$directory" one-directory "${flat_rows[@]}"
  [ $cold = 0 ] || time_cold_group "$directory" cold-one-directory "${flat_rows[@]}"
  kib=$(peak_memory "$FERRIT" -s -r "$flat" '*.txt')
  printf '%s\t%s\t%s\n' "${size}k" "ferrit -s -r D '*.txt'" "$kib" >>"$flat_memory"
done

# De-duplication of a long root list: 20,000 roots in one argument (an
# argument holds at most 128 KiB), each directory named twice, once with a
# trailing separator. The directories do not exist, so -R makes the search
# itself a failed open per root and the time is that of the list.
mkdir -p "$RESULTS/roots" "$BENCH_OUT/roots"
ROOTS=$(python3 -c 'print(";".join([str(i) for i in range(10000)] + [str(i) + "/" for i in range(10000)]))')
(cd "$BENCH_OUT/roots" && time_group "$RESULTS/roots" dedup-roots \
  "ferrit -s -R -r<20,000 roots> x" "$FERRIT -s -R -r$ROOTS x")

flat_arguments=()
[ ${#flat_sizes[@]} -eq 0 ] || flat_arguments=(--flat "${flat_sizes[@]/%/k}")
cold_arguments=()
[ $cold = 1 ] || cold_arguments=(--no-cold)
labels=()
for size in "${sizes[@]}"; do
  if [ "$size" = linux ]; then labels+=(linux); else labels+=("${size}k"); fi
done
python3 bench/summarize.py "$RESULTS" "${cold_arguments[@]}" "${labels[@]}" "${flat_arguments[@]}"

if [ "${CLEAN:-0}" = 1 ]; then
  for size in "${sizes[@]}"; do rm -rf "$BENCH_OUT/tree-${size}k" "$BENCH_OUT/tree-${size}k.manifest"; done
  rm -rf "$BENCH_OUT/linux-source-6.12"
  for size in "${flat_sizes[@]}"; do rm -rf "$BENCH_OUT/flat-${size}k" "$BENCH_OUT/flat-${size}k.manifest"; done
fi
