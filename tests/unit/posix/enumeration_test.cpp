// The POSIX enumeration under the tree search: each search sees the tree as
// it is, a directory read in many blocks comes out whole and in order, deep
// trees need no descriptor per level, reading ahead keeps the walk's order,
// and links are described by what they lead to but never walked through.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "tests/support/search_capture.h"
#include "walk/reader_pool.h"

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

// The names one enumeration of a directory's listing hands out.
std::vector<std::string> Names(const std::string& directory,
                               const platform::FindOptions& options = {},
                               std::string_view pattern = "*") {
  platform::Directory opened;
  platform::Listing listing;
  platform::ReadBuffer buffer;
  std::vector<std::string> seen;
  if (platform::OpenRootDirectory(directory, opened) != platform::OpenResult::Opened ||
      platform::ReadListing(opened, platform::ListingUse::Entries, listing, buffer) !=
          platform::ListingResult::Read)
    return seen;
  platform::FindRecord record;
  platform::FindHandle* handle =
      platform::FindFirst(opened, listing, pattern, options, record);
  for (bool more = handle != nullptr; more; more = platform::FindNext(handle, record))
    seen.push_back(record.name);
  platform::FindClose(handle);
  return seen;
}

TEST(PosixEnumeration, PassesOverOneListingSeeTheirKinds) {
  // A pass that wants directories only, and one that wants everything,
  // over the same listing.
  test::TempTree tree;
  AddManyFiles(tree);
  tree.Dir("d");
  EXPECT_EQ((std::vector<std::string>{".", "..", "d"}),
            Names(tree.Path(), {platform::FindDetail::NameAndKind,
                                platform::kDirectoryEntries}));
  EXPECT_EQ(kManyFiles + 3u, Names(tree.Path()).size());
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
  std::size_t record_bytes = 0;    // as getdents64 lays them out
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

  std::vector<std::string> seen = Names(tree.Path());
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
TEST(PosixEnumeration, DeepTreesUnderALowDescriptorLimit) {
  // Deeper than the limit, with and without a sibling left at every level
  // (whose directory must then be opened again on the way back), so the
  // walk must give back the descriptors it keeps and open directories
  // again along its path.
  for (bool siblings : {false, true}) {
    SCOPED_TRACE(siblings ? "a sibling at every level" : "a chain");
    constexpr int kDepth = 150;
    test::TempTree tree;
    std::string relative;
    std::vector<std::string> expected;
    for (int level = 0; level < kDepth; ++level) {
      relative += "d/";
      tree.File(relative + "f.txt");
      expected.push_back(relative + "f.txt");
    }
    if (siblings) {
      std::string up = relative;
      for (int level = kDepth; level > 0; --level) {
        up.resize(up.size() - 2);
        tree.File(up + "s/g.txt");
        expected.push_back(up + "s/g.txt");
      }
    }
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    std::size_t before = test::OpenHandleCount();
    struct rlimit low = saved;
    low.rlim_cur = before + 8;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    walk::ReaderPool pool({2, 2, true}, 64);
    std::string out =
        test::CaptureSearch(tree.Path(), "*.txt", Scope::Tree, Files, kNoMatchLimit,
                            &pool)
            .lines;
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(Lines(tree, expected), out);
    EXPECT_EQ(before, test::OpenHandleCount());
  }
}

// With threads reading ahead, the walk's output is still its own, line for
// line, and the match limit ends it with every descriptor given back, the
// readers' included.
TEST(PosixEnumeration, ThreadedWalkKeepsItsOrderAndTheLimitClosesEverything) {
  test::TempTree tree;
  std::vector<std::string> all;
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 8; ++b) {
      std::string file = "d" + std::to_string(10 + a) + "/s" +
                         std::to_string(10 + b) + "/f.txt";
      tree.File(file);
      all.push_back(file);
    }
  walk::ReaderPool pool({4, 4, true}, 256);
  std::size_t before = test::OpenHandleCount();
  EXPECT_EQ(Lines(tree, all),
            test::CaptureSearch(tree.Path(), "*.txt", Scope::Tree, Files,
                                kNoMatchLimit, &pool)
                .lines);
  EXPECT_GT(pool.threads(), 0u);
  for (MatchCounter limit : {1u, 5u, 50u}) {
    SCOPED_TRACE(limit);
    test::CapturedSearch run =
        test::CaptureSearch(tree.Path(), "*.txt", Scope::Tree, Files, limit, &pool);
    // Reads begun when the limit ended the walk were abandoned, not waited
    // for; they hold what they opened until they end.
    while (pool.abandoned() > 0) std::this_thread::yield();
    EXPECT_EQ(before, test::OpenHandleCount());
    EXPECT_TRUE(run.limit_reached);
    EXPECT_EQ(Lines(tree, std::vector<std::string>(all.begin(), all.begin() + limit)),
              run.lines);
  }
}

// Links are entries of the kind they lead to (a dangling one is a file), but
// the descent never goes through one: each directory is entered once, by
// its own name. Only a root that is a link is followed.
TEST(PosixEnumeration, LinksAreListedNotEntered) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*make)(test::TempTree& tree);
    const char* root;                // relative to the tree
    std::vector<std::string> lines;  // relative to the tree; '/' marks directories
  };
  const Case cases[] = {
      {"a link to a directory below the root",
       [](test::TempTree& tree) {
         tree.File("r/a/x.txt");
         fs::create_directory_symlink("a", tree.Path("r/to-a"));
       },
       "r",
       {"r/a/", "r/to-a/", "r/a/x.txt"}},
      {"a link given as the root",
       [](test::TempTree& tree) {
         tree.File("r/a/x.txt");
         fs::create_directory_symlink("r", tree.Path("root-link"));
       },
       "root-link",
       {"root-link/a/", "root-link/a/x.txt"}},
      {"a link to a file, a dangling link",
       [](test::TempTree& tree) {
         tree.File("r/x.txt");
         fs::create_symlink("x.txt", tree.Path("r/file-link"));
         fs::create_symlink("missing", tree.Path("r/dangling"));
       },
       "r",
       {"r/dangling", "r/file-link", "r/x.txt"}},
      {"links that loop",
       [](test::TempTree& tree) {
         tree.File("r/a/x.txt");
         fs::create_directory_symlink("..", tree.Path("r/a/up"));
         fs::create_directory_symlink(".", tree.Path("r/a/self"));
         fs::create_directory_symlink(tree.Path("r"), tree.Path("r/a/top"));
       },
       "r",
       {"r/a/", "r/a/self/", "r/a/top/", "r/a/up/", "r/a/x.txt"}},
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
       "r",
       {"r/a/", "r/b/", "r/c/", "r/a/l1/", "r/a/l2/", "r/b/l1/", "r/b/l2/",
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
