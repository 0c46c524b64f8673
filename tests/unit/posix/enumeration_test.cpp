// The POSIX enumeration under the tree search: listings shared between the
// passes over a directory never outlive their search, a directory read in
// many blocks comes out whole and in order, deep trees need no descriptor
// per level, and links are described by what they lead to but never walked
// through.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/directory_listing.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "tests/support/search_capture.h"

namespace ferrit {
namespace {

using Scope = test::SearchScope;

// The lines of one search; every listing and descriptor it took must be
// given back when it ends, the match limit's end included.
std::string Search(const std::string& root, const char* patterns, Scope scope,
                   SearchFlags flags = Files,
                   MatchCounter limit = kNoMatchLimit) {
  std::size_t before = test::OpenHandleCount();
  std::string out = test::CaptureSearch(root, patterns, scope, flags, limit).lines;
  EXPECT_EQ(before, test::OpenHandleCount());
  return out;
}

std::string Lines(const test::TempTree& tree,
                  const std::vector<std::string>& relative) {
  std::string text;
  for (const std::string& path : relative) text += tree.Path(path) + "\n";
  return text;
}

TEST(PosixEnumeration, EachSearchSeesTheDirectoriesAsTheyAreNow) {
  test::TempTree tree;
  tree.File("a.txt");
  tree.File("sub/b.txt");
  EXPECT_EQ(Lines(tree, {"a.txt", "sub/b.txt"}),
            Search(tree.Path(), "*.txt;*.log", Scope::Tree));

  tree.File("c.log");
  tree.File("sub/d.log");
  EXPECT_EQ(Lines(tree, {"a.txt", "c.log", "sub/b.txt", "sub/d.log"}),
            Search(tree.Path(), "*.txt;*.log", Scope::Tree));

  tree.File("e.txt");
  EXPECT_EQ(Lines(tree, {"a.txt", "e.txt", "c.log"}),
            Search(tree.Path(), "*.txt;*.log", Scope::Directory));

  // Cut short by the limit in the middle of the first pattern.
  EXPECT_EQ(Lines(tree, {"a.txt"}),
            Search(tree.Path(), "*.txt;*.log", Scope::Tree, Files, 1));
  tree.File("b.log");
  EXPECT_EQ(Lines(tree, {"a.txt", "e.txt", "b.log", "c.log"}),
            Search(tree.Path(), "*.txt;*.log", Scope::Directory));
}

// A directory of many names, most of which the descent drops.
constexpr int kManyFiles = 300;
void AddManyFiles(test::TempTree& tree) {
  for (int i = 0; i < kManyFiles; ++i)
    tree.File("a-file-with-a-long-enough-name-" + std::to_string(i) + ".txt");
}

TEST(PosixEnumeration, DescentThroughALargeDirectory) {
  test::TempTree tree;
  AddManyFiles(tree);
  tree.File("d/x.txt");
  tree.File("z/y.txt");
  std::filesystem::create_directory_symlink("z", tree.Path("l"));
  EXPECT_EQ(Lines(tree, {"d/x.txt", "z/y.txt"}),
            Search(tree.Path(), "?.txt", Scope::Tree));
}

TEST(PosixEnumeration, AListingHandedOnHoldsEveryEntry) {
  // A pass that wants directories only hands its listing to one that wants
  // everything.
  test::TempTree tree;
  AddManyFiles(tree);
  tree.Dir("d");
  std::string search_path = tree.Path("*");
  auto names = [&](const platform::FindOptions& options) {
    std::vector<std::string> seen;
    platform::FindRecord record;
    platform::FindHandle* handle =
        platform::FindFirst(search_path.c_str(), record, options);
    for (bool more = handle != nullptr; more;
         more = platform::FindNext(handle, record))
      seen.push_back(record.name);
    platform::FindClose(handle);
    return seen;
  };
  EXPECT_EQ((std::vector<std::string>{".", "..", "d"}),
            names({platform::FindDetail::NameAndKind,
                   platform::kDirectoryEntries,
                   platform::FindFollowUp::SameDirectory}));
  EXPECT_EQ(kManyFiles + 3u, names({}).size());
}

// Names of every length up to the longest, so that the kernel's 64 KiB
// blocks end at all sorts of places: short ones, long ones sharing more
// than the eight bytes of the sort key, bytes above 0x7f, and some
// subdirectories for the descent to keep. On the temporary directory's file
// system and on a tmpfs: each reads a directory in its own way, and on
// both a listing ends at the first read that leaves room.
void CheckDirectoryOfManyKernelBlocks() {
  test::TempTree tree;
  std::vector<std::string> names;
  std::vector<std::string> inner;  // what the descent finds
  std::size_t record_bytes = 0;  // as getdents64 lays them out
  for (int i = 0; i < 6000; ++i) {
    std::string number = std::to_string(i);
    std::string name;
    switch (i % 4) {
      case 0: name = "s" + number; break;
      case 1:
        name = "shared-prefix-" + std::string(i % 200, 'x') + number;
        break;
      case 2:
        name = "\xc3\xa9t\xc3\xa9-" + number + std::string(i % 120, 'z');
        break;
      default:
        name = std::string(240 - i % 240, char('a' + i % 26)) + number;
    }
    if (i % 397 == 0) {
      tree.File(name + "/in.txt");
      inner.push_back(name + "/in.txt");
    } else {
      tree.File(name);
    }
    names.push_back(name);
    record_bytes += (19 + name.size() + 1 + 7) / 8 * 8;
  }
  ASSERT_GT(record_bytes, 8u * 64 * 1024);
  names.push_back(".");
  names.push_back("..");
  std::sort(names.begin(), names.end());
  std::sort(inner.begin(), inner.end());

  std::vector<std::string> seen;
  platform::FindRecord record;
  std::string search_path = tree.Path("*");
  platform::FindHandle* handle =
      platform::FindFirst(search_path.c_str(), record, {});
  for (bool more = handle != nullptr; more;
       more = platform::FindNext(handle, record))
    seen.push_back(record.name);
  platform::FindClose(handle);
  EXPECT_EQ(names, seen);

  EXPECT_EQ(Lines(tree, inner), Search(tree.Path(), "in.txt", Scope::Tree));
}

TEST(PosixEnumeration, DirectoryOfManyKernelBlocksInByteOrder) {
  const char* given = std::getenv("TMPDIR");
  std::string saved = given != nullptr ? given : "";
  for (const char* base : {"", "/dev/shm"}) {
    SCOPED_TRACE(base);
    if (*base != '\0' && !std::filesystem::is_directory(base)) continue;
    if (*base != '\0') setenv("TMPDIR", base, 1);
    CheckDirectoryOfManyKernelBlocks();
    if (given != nullptr)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
}

// Left out of the sanitize preset's run (its ctest filter): the walk uses
// the limit up, and UndefinedBehaviorSanitizer probes memory through a
// pipe, which then cannot open, and reports sound objects as having no type.
TEST(PosixEnumeration, DeepTreeUnderALowDescriptorLimit) {
  // Deeper than the descriptors a walk keeps for speed, and a limit lower
  // than that, so the walk must also give back the ones it keeps.
  constexpr int kDepth = 3 * platform::posix::kDescriptorBudget;
  test::TempTree tree;
  std::string relative;
  std::vector<std::string> expected;
  for (int level = 0; level < kDepth; ++level) {
    relative += "d/";
    tree.File(relative + "f.txt");
    expected.push_back(relative + "f.txt");
  }
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  struct rlimit low = saved;
  low.rlim_cur = platform::posix::kDescriptorBudget / 2;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  std::size_t before = test::OpenHandleCount();
  std::string out =
      test::CaptureSearch(tree.Path(), "*.txt", Scope::Tree).lines;
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(Lines(tree, expected), out);
  EXPECT_EQ(before, test::OpenHandleCount());
}

// With workers reading ahead, the walk's output is still its own, line for
// line, and the match limit ends it with every descriptor given back, the
// workers' included.
TEST(PosixEnumeration, ThreadedWalkKeepsItsOrderAndTheLimitClosesEverything) {
  // Taken at the first descent of the process, unless an earlier test's
  // descent already started the workers.
  setenv("FERRIT_READ_AHEAD_WORKERS", "4", 0);
  test::TempTree tree;
  std::vector<std::string> all;
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 8; ++b) {
      std::string file = "d" + std::to_string(10 + a) + "/s" +
                         std::to_string(10 + b) + "/f.txt";
      tree.File(file);
      all.push_back(file);
    }
  EXPECT_EQ(Lines(tree, all), Search(tree.Path(), "*.txt", Scope::Tree));
  ASSERT_GT(platform::posix::ReadAheadWorkersRunning(), 0u);
  for (MatchCounter limit : {1u, 5u, 50u}) {
    SCOPED_TRACE(limit);
    std::size_t before = test::OpenHandleCount();
    test::CapturedSearch run =
        test::CaptureSearch(tree.Path(), "*.txt", Scope::Tree, Files, limit);
    EXPECT_EQ(before, test::OpenHandleCount());
    EXPECT_TRUE(run.limit_reached);
    EXPECT_EQ(Lines(tree, std::vector<std::string>(all.begin(), all.begin() + limit)),
              run.lines);
  }
}

// A directory read ahead and then removed before the walk reaches it
// contributes nothing, as it would had the walk read it only then.
TEST(PosixEnumeration, DirectoryRemovedAfterItWasReadAheadContributesNothing) {
  setenv("FERRIT_READ_AHEAD_WORKERS", "4", 0);
  test::TempTree tree;
  tree.File("a/first.txt");
  for (const char* name : {"b", "c", "d"}) tree.File(std::string(name) + "/gone.txt");
  tree.File("e/kept.txt");
  struct RemovingSink : EntrySink {
    const test::TempTree* tree = nullptr;
    std::vector<std::string> paths;
    void Report(const FindEntry& entry, const char*) override {
      if (paths.empty()) {
        // The workers have read the later directories by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const char* name : {"b", "c", "d"})
          std::filesystem::remove_all(tree->Path(name));
      }
      paths.emplace_back(entry.path.c_str());
    }
  } sink;
  sink.tree = &tree;
  SearchRequest request("*.txt", Files, sink);
  std::size_t before = test::OpenHandleCount();
  SearchTree(request, tree.Path().c_str());
  EXPECT_EQ(before, test::OpenHandleCount());
  EXPECT_EQ((std::vector<std::string>{tree.Path("a/first.txt"), tree.Path("e/kept.txt")}),
            sink.paths);
}

// Links are entries of the kind they lead to (a dangling one is a file), but
// the descent never goes through one: each directory is entered once, by
// its own name. Only a root that is a link is followed.
TEST(PosixEnumeration, LinksAreListedNotEntered) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*make)(test::TempTree& tree);
    const char* root;  // relative to the tree
    std::vector<std::string> lines;  // relative to the tree; '/' marks directories
  };
  const Case cases[] = {
      {"a link to a directory below the root",
       [](test::TempTree& tree) {
         tree.File("r/a/x.txt");
         fs::create_directory_symlink("a", tree.Path("r/to-a"));
       },
       "r", {"r/a/", "r/to-a/", "r/a/x.txt"}},
      {"a link given as the root",
       [](test::TempTree& tree) {
         tree.File("r/a/x.txt");
         fs::create_directory_symlink("r", tree.Path("root-link"));
       },
       "root-link", {"root-link/a/", "root-link/a/x.txt"}},
      {"a link to a file, a dangling link",
       [](test::TempTree& tree) {
         tree.File("r/x.txt");
         fs::create_symlink("x.txt", tree.Path("r/file-link"));
         fs::create_symlink("missing", tree.Path("r/dangling"));
       },
       "r", {"r/dangling", "r/file-link", "r/x.txt"}},
      {"links that loop",
       [](test::TempTree& tree) {
         tree.File("r/a/x.txt");
         fs::create_directory_symlink("..", tree.Path("r/a/up"));
         fs::create_directory_symlink(".", tree.Path("r/a/self"));
         fs::create_directory_symlink(tree.Path("r"), tree.Path("r/a/top"));
       },
       "r", {"r/a/", "r/a/self/", "r/a/top/", "r/a/up/", "r/a/x.txt"}},
      {"a ladder of links that would multiply the walk",
       [](test::TempTree& tree) {
         tree.File("r/c/x.txt");
         tree.Dir("r/a");
         tree.Dir("r/b");
         for (const char* step : {"a", "b"})
           for (const char* link : {"l1", "l2"})
             fs::create_directory_symlink(step[0] == 'a' ? "../b" : "../c",
                                          tree.Path(std::string("r/") + step + "/" + link));
       },
       "r", {"r/a/", "r/b/", "r/c/", "r/a/l1/", "r/a/l2/", "r/b/l1/", "r/b/l2/",
             "r/c/x.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempTree tree;
    c.make(tree);
    std::string expected;
    for (const std::string& line : c.lines) {
      bool directory = line.back() == '/';
      expected += tree.Path(directory ? line.substr(0, line.size() - 1) : line) +
                  (directory ? "/" : "") + "\n";
    }
    EXPECT_EQ(expected, Search(tree.Path(c.root), "*", Scope::Tree,
                               Files | Directories | MarkDirectories));
  }
}

}  // namespace
}  // namespace ferrit
