// The walk on the file systems machines mount, whose listings need not show
// the inode that stat reports for a name: overlayfs with layers on two file
// systems (containers, live systems), a FUSE file system with libfuse's
// default options, and squashfs, XFS and btrfs images on loop devices, alone
// and as the layers of an overlay. On each, every run, with no reader ahead
// of the walk and with four, lists exactly what the tree holds, in the
// walk's order, and says nothing on standard error. Needs root (mounts, loop
// devices, FUSE), in mount and process namespaces of its own, so that every
// mount and the FUSE server go with the script whatever becomes of it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// What a tree holds: each entry's path below its top, and whether the walk
// goes into it (a directory, not a link to one).
using Entries = std::map<std::string, bool>;

void AddFile(Entries& entries, const std::string& path) {
  entries[path] = false;
  for (std::size_t cut = path.rfind('/'); cut != std::string::npos;
       cut = path.rfind('/', cut - 1)) {
    entries[path.substr(0, cut)] = true;
    if (cut == 0) break;
  }
}

void AddDir(Entries& entries, const std::string& path) {
  AddFile(entries, path);
  entries[path] = true;
}

// Every entry of `entries` under `prefix/`.
Entries Below(const std::string& prefix, const Entries& entries) {
  Entries moved;
  for (const auto& [path, walked] : entries) moved[prefix + "/" + path] = walked;
  moved[prefix] = true;
  return moved;
}

// The lines of `ferrit -s --dirs --files -r<top> '*'` over `entries`: each
// directory's entries sorted by bytes, then the subtree of each of its
// subdirectories in turn.
std::string WalkLines(const std::string& top, const Entries& entries) {
  std::map<std::string, std::vector<std::pair<std::string, bool>>> children;
  for (const auto& [path, walked] : entries) {
    std::size_t cut = path.rfind('/');
    std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
    children[parent].emplace_back(path.substr(cut + 1), walked);
  }
  std::vector<std::string> lines;
  std::function<void(const std::string&)> visit = [&](const std::string& directory) {
    auto& list = children[directory];
    std::sort(list.begin(), list.end());
    for (const auto& [name, walked] : list)
      lines.push_back(top + "/" + (directory.empty() ? name : directory + "/" + name));
    for (const auto& [name, walked] : list)
      if (walked) visit(directory.empty() ? name : directory + "/" + name);
  };
  visit("");
  return Lines(lines);
}

// Expects the lines `actual` to be `expected`, telling in a failure which
// lines are missing and which are not in the tree rather than both texts
// whole, which are long.
void ExpectLines(const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  std::vector<std::string> want = split(expected);
  std::vector<std::string> got = split(actual);
  std::vector<std::string> sorted_want = want;
  std::vector<std::string> sorted_got = got;
  std::sort(sorted_want.begin(), sorted_want.end());
  std::sort(sorted_got.begin(), sorted_got.end());
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(sorted_want.begin(), sorted_want.end(), sorted_got.begin(),
                      sorted_got.end(), std::back_inserter(missing));
  std::set_difference(sorted_got.begin(), sorted_got.end(), sorted_want.begin(),
                      sorted_want.end(), std::back_inserter(extra));
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  auto some = [](const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) text += "\n  " + lines[i];
    return text;
  };
  ADD_FAILURE() << got.size() << " lines where the tree holds " << want.size() << "; "
                << missing.size() << " missing:" << some(missing) << "\n"
                << extra.size()
                << " not in the tree (or twice):" << some(extra)
                << "\nfirst line out of order: " << first + 1;
}

// The tree every file system is given ("src"), and what an overlay's upper
// layer adds to it ("upper-src"); the mount script puts a whiteout of
// many/d07/f beside the latter.
class RealFileSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string chain = "chain";
    for (int level = 0; level < 12; ++level) chain += "/c" + std::to_string(level);
    File(chain + "/leaf.txt");
    // More than one 64 KiB block of records, with subdirectories among them.
    for (int i = 0; i < 1500; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "wide/entry-%04d-of-a-listing-of-many-blocks", i);
      File(name);
    }
    File("wide/sub-a/x.txt");
    Dir("wide/sub-b");
    File("wide/zz-last/y.txt");
    // Siblings enough that readers run ahead of the walk.
    for (int i = 0; i < 40; ++i) {
      std::string d = "many/d" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      File(d + "/f");
      File(d + "/inner/g");
    }
    Dir("empty");
    File(".hidden/h.txt");
    File("odd names/\xc3\xa4 \xc3\xb6.txt");
    Link("../chain", "links/to-chain");
    Link("/no/such/target", "links/dangling");
    ASSERT_EQ(0, mkfifo(tree.Path("src/links/fifo").c_str(), 0644));
    lower["links/fifo"] = false;

    tree.File("upper-src/many/d05/added.txt");
    tree.File("upper-src/new-dir/n.txt");
    tree.File("upper-src/chain/c0/c1/up.txt");
    merged = lower;
    AddFile(merged, "many/d05/added.txt");
    AddFile(merged, "new-dir/n.txt");
    AddFile(merged, "chain/c0/c1/up.txt");
    merged.erase("many/d07/f");
  }

  void File(const std::string& path) {
    tree.File("src/" + path);
    AddFile(lower, path);
  }
  void Dir(const std::string& path) {
    tree.Dir("src/" + path);
    AddDir(lower, path);
  }
  void Link(const std::string& target, const std::string& path) {
    tree.Dir("src/" + path.substr(0, path.rfind('/')));
    ASSERT_EQ(0, symlink(target.c_str(), tree.Path("src/" + path).c_str()));
    AddFile(lower, path);
  }

  // Runs the mount script's `part` in namespaces of its own, then checks
  // every walk it made: `walks` names each by its label, with its mount
  // point below the tree and what it holds.
  void RunAndCheck(const std::string& part,
                   const std::vector<std::pair<std::string, Entries>>& walks) {
    ProcessResult result = RunProcess(
        "/usr/bin/timeout",
        {"600", "/usr/bin/unshare", "--mount", "--propagation", "private", "--pid",
         "--fork", "--kill-child",
         // The namespace's own /proc: a process there (a sanitizer's leak
         // check, /proc/self) must find itself under its own number.
         "--mount-proc", "sh", "-c", kScript, "sh", part, tree.Path(),
         FerritProgram(), FERRIT_TEST_SUPPORT_DIR});
    std::string out = tree.Path("out");
    std::ifstream skipped(out + "/skipped");
    std::string reason;
    if (std::getline(skipped, reason)) GTEST_SKIP() << reason;
    if (!std::filesystem::exists(out))
      GTEST_SKIP() << "no mount namespace here: " << result.err;
    std::string log = Read(out + "/log");
    ASSERT_EQ(0, result.exit_code) << result.err << log;
    for (const auto& [label, entries] : walks) {
      for (const char* workers : {"0", "4"}) {
        SCOPED_TRACE(label + ", readers " + workers);
        std::string run = out + "/" + label + "-" + workers;
        ExpectLines(WalkLines(tree.Path("m-" + label), entries), Read(run + ".out"));
        EXPECT_EQ("", Read(run + ".err"));
        EXPECT_EQ("0\n", Read(run + ".code"));
      }
    }
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Each part mounts its file systems at m-<label> below the tree and walks
  // each with `walk`; a file system the machine cannot mount skips the test
  // with the reason.
  static constexpr const char* kScript = R"script(set -eu
part=$1 base=$2 program=$3 support=$4
out=$base/out
mkdir -p "$out"
cd "$base"
skip() { echo "$1" >"$out/skipped"; exit 0; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed"; }
quiet() { "$@" >>"$out/log" 2>&1; }
walk() {
  for workers in 0 4; do
    code=0
    FERRIT_READ_AHEAD_WORKERS=$workers "$program" -s --dirs --files -r"$base/m-$1" '*' \
      >"$out/$1-$workers.out" 2>"$out/$1-$workers.err" || code=$?
    echo $code >"$out/$1-$workers.code"
  done
}
# An overlay of lower $1 under an upper layer in directory $2, at m-$3.
overlay() {
  mkdir -p "$2/u/many/d07" "$2/w" "m-$3"
  cp -a upper-src/. "$2/u/"
  mknod "$2/u/many/d07/f" c 0 0
  quiet mount -t overlay ferrit-test -o "lowerdir=$1,upperdir=$2/u,workdir=$2/w,xino=off" \
    "m-$3" || skip "overlayfs cannot be mounted here"
}
tmpfs() { mkdir -p "$1"; mount -t tmpfs ferrit-test "$1"; }
image() {
  truncate -s "$2" "$1.img"
  quiet "mkfs.$1" -q -f "$1.img" || skip "mkfs.$1 failed"
  mkdir -p "m-$1"
  quiet mount -o loop "$1.img" "m-$1" || skip "the kernel cannot mount $1 from a loop device"
}
case $part in
overlay)
  tmpfs upper
  overlay "$base/src" upper overlay
  # The overlay's own top, mounted again inside it: listed, never entered.
  mount --bind m-overlay m-overlay/many/d00/inner
  walk overlay ;;
fuse)
  need /usr/bin/python3
  pids=
  trap 'for m in m-fuse-*; do umount "$m" 2>/dev/null || :; done; kill $pids 2>/dev/null || :' EXIT
  for kind in typed untyped; do
    mkdir -p "m-fuse-$kind"
    /usr/bin/python3 "$support/mirror_fuse.py" src "m-fuse-$kind" $kind >>"$out/log" 2>&1 &
    pids="$pids $!"
    tries=0
    until mountpoint -q "m-fuse-$kind"; do
      kill -0 $! 2>/dev/null || skip "the FUSE file system did not start: $(tail -n 1 "$out/log")"
      tries=$((tries + 1))
      [ $tries -lt 200 ] || skip "the FUSE file system did not mount within 20 s"
      sleep 0.1
    done
    walk "fuse-$kind"
    umount "m-fuse-$kind"
  done ;;
squashfs)
  need mksquashfs
  quiet mksquashfs src squashfs.img -no-progress -no-xattrs
  mkdir -p m-squashfs
  quiet mount -o loop,ro squashfs.img m-squashfs ||
    skip "the kernel cannot mount squashfs from a loop device"
  walk squashfs
  # As a live system mounts its root: the image under a tmpfs.
  tmpfs upper
  overlay "$base/m-squashfs" upper live
  walk live ;;
images)
  need mkfs.xfs
  need mkfs.btrfs
  need btrfs
  image xfs 300M
  cp -a src/. m-xfs/
  walk xfs
  image btrfs 160M
  cp -a src/. m-btrfs/
  quiet btrfs subvolume create m-btrfs/sv
  cp -a src/many m-btrfs/sv/
  quiet btrfs subvolume create m-btrfs/sv/inner
  : >m-btrfs/sv/inner/q
  quiet btrfs subvolume snapshot m-btrfs/sv m-btrfs/snap
  walk btrfs
  overlay "$base/m-xfs" m-btrfs/layer xfs-under-btrfs
  walk xfs-under-btrfs ;;
esac
)script";

  TempTree tree;
  Entries lower;   // what src holds
  Entries merged;  // what an overlay of upper-src on src shows
};

TEST_F(RealFileSystems, OverlayOfLayersOnTwoFileSystems) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  Entries bound = merged;
  bound.erase("many/d00/inner/g");
  RunAndCheck("overlay", {{"overlay", bound}});
}

TEST_F(RealFileSystems, FuseFileSystemWithDefaultOptions) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  RunAndCheck("fuse", {{"fuse-typed", lower}, {"fuse-untyped", lower}});
}

TEST_F(RealFileSystems, SquashfsImageAndALiveSystemOverlayOfIt) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  RunAndCheck("squashfs", {{"squashfs", lower}, {"live", merged}});
}

TEST_F(RealFileSystems, XfsAndBtrfsImagesAndAnOverlayOfOneOnTheOther) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // btrfs: the tree, a subvolume with a copy of many/ and a subvolume
  // inside it, and a snapshot of that subvolume, in which the inner one is
  // an empty directory.
  Entries btrfs = lower;
  Entries subvolume;
  for (const auto& [path, walked] : lower)
    if (path == "many" || path.rfind("many/", 0) == 0) subvolume[path] = walked;
  subvolume["inner"] = true;
  Entries snapshot = subvolume;
  subvolume["inner/q"] = false;
  btrfs.merge(Below("sv", subvolume));
  btrfs.merge(Below("snap", snapshot));
  RunAndCheck("images", {{"xfs", lower}, {"btrfs", btrfs}, {"xfs-under-btrfs", merged}});
}

}  // namespace
}  // namespace ferrit::test
