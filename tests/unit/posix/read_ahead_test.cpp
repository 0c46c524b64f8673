// Reading ahead of a walk on worker threads: the walk gets every directory
// exactly as it would read it itself, in its own order, whatever the
// budget; a directory that is no longer what its parent listed is left to
// the walk; a stopped engine holds no descriptor; and while reads are fast
// it holds half its budget; and once reads wait on the disk, a directory
// found just ahead of the walk is read at once, whatever is held further on.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/read_ahead.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"

namespace ferrit::platform::posix {
namespace {

// Listings alive at once, and the most seen.
std::atomic<int> listings_alive{0};
std::atomic<int> most_listings_alive{0};

struct Names : ReadAheadResult {
  Names() {
    int alive = ++listings_alive;
    for (int most = most_listings_alive; alive > most &&
         !most_listings_alive.compare_exchange_weak(most, alive);) {
    }
  }
  ~Names() override { --listings_alive; }
  std::vector<std::string> names;  // sorted
  std::vector<unsigned char> types;
  std::vector<std::uint64_t> inodes;
};

class DirectorySource : public ReadAheadSource {
 public:
  using Clock = std::chrono::steady_clock;
  // Each read ahead takes this long, as from a slow disk; or, by inode, as
  // long as given here.
  std::chrono::milliseconds read_pause{0};
  std::map<std::uint64_t, std::chrono::milliseconds> pause_of_inode;
  // Every read, by inode: when it began and ended.
  struct Span {
    Clock::time_point began, ended;
  };
  std::mutex reads_lock;
  std::multimap<std::uint64_t, Span> reads;

  std::unique_ptr<ReadAheadResult> Read(int descriptor, std::uint64_t,
                                        std::unique_ptr<ReadAheadResult>) override {
    struct stat info;
    auto inode = fstat(descriptor, &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
    Span span{Clock::now(), {}};
    auto pause = pause_of_inode.find(inode);
    std::this_thread::sleep_for(pause != pause_of_inode.end() ? pause->second : read_pause);
    std::unique_ptr<ReadAheadResult> result = List(descriptor);
    span.ended = Clock::now();
    std::lock_guard<std::mutex> hold(reads_lock);
    reads.emplace(inode, span);
    return result;
  }

  std::unique_ptr<ReadAheadResult> List(int descriptor) {
    auto result = std::make_unique<Names>();
    DIR* stream = fdopendir(dup(descriptor));
    if (stream == nullptr) return result;
    std::vector<std::pair<std::string, std::pair<unsigned char, std::uint64_t>>> all;
    while (const dirent* entry = readdir(stream))
      all.push_back({entry->d_name, {entry->d_type, entry->d_ino}});
    closedir(stream);
    std::sort(all.begin(), all.end());
    for (auto& [name, detail] : all) {
      result->names.push_back(name);
      result->types.push_back(detail.first);
      result->inodes.push_back(detail.second);
    }
    return result;
  }
  // The engine's own check (fstat) decides.
  bool Confirms(const ReadAheadResult&, std::uint64_t, std::uint64_t,
                std::uint64_t) override {
    return false;
  }
  void Subdirectories(const ReadAheadResult& result,
                      SubdirectoryList& out) override {
    const auto& listing = static_cast<const Names&>(result);
    for (std::size_t i = 0; i < listing.names.size(); ++i)
      if (listing.types[i] == DT_DIR && listing.names[i] != "." &&
          listing.names[i] != "..")
        out.Add(listing.names[i], static_cast<std::uint32_t>(i),
                listing.inodes[i]);
  }
  std::size_t Bytes(const ReadAheadResult& result) override {
    std::size_t bytes = 0;
    for (const auto& name : static_cast<const Names&>(result).names)
      bytes += name.size() + 1;
    return bytes;
  }
};

struct WalkLog {
  std::vector<std::string> visited;  // "path: name name ..." in walk order
  std::size_t read_ahead = 0;        // directories handed over by the engine
  // Descriptors the walk is done with, handed back with its next Take.
  std::vector<int> done_with;
};

std::string Describe(const std::string& path, const Names& listing) {
  std::string line = path + ":";
  for (const auto& name : listing.names) line += " " + name;
  return line;
}

// A depth-first walk as the tree search makes it, through the engine when
// there is one; `skip` names a directory whose subtree it does not enter.
void WalkFrom(ReadAhead* engine, DirectorySource& source, const std::string& path,
              WalkLog& log, const std::string& skip,
              std::chrono::milliseconds pause) {
  Prefetched taken;
  if (engine != nullptr) {
    taken = engine->Take(path, log.done_with);
    log.done_with.clear();
  }
  std::unique_ptr<ReadAheadResult> result = std::move(taken.result);
  int descriptor = taken.descriptor;
  bool read_itself = result == nullptr;
  if (read_itself) {
    descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0) << path;
    result = source.Read(descriptor, 0, nullptr);
  } else {
    ++log.read_ahead;
  }
  const auto& listing = static_cast<const Names&>(*result);
  log.visited.push_back(Describe(path, listing));
  SubdirectoryList subdirectories;
  source.Subdirectories(listing, subdirectories);
  if (engine != nullptr && read_itself) {
    struct stat info;
    ASSERT_EQ(fstat(descriptor, &info), 0);
    engine->Descend(path, descriptor, static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino),
                    subdirectories);
  }
  // Its names are all the walk needs from here on.
  result.reset();
  std::this_thread::sleep_for(pause);
  for (const Subdirectory& child : subdirectories) {
    std::string child_path = path + "/" + std::string(subdirectories.NameOf(child));
    if (child_path != skip) WalkFrom(engine, source, child_path, log, skip, pause);
  }
  if (engine != nullptr)
    log.done_with.push_back(descriptor);
  else
    close(descriptor);
}

void Walk(ReadAhead* engine, DirectorySource& source, const std::string& path,
          WalkLog& log, const std::string& skip = "",
          std::chrono::milliseconds pause = {}) {
  WalkFrom(engine, source, path, log, skip, pause);
  if (engine != nullptr) engine->Close(log.done_with);
  log.done_with.clear();
}

// Three levels of four directories, each with a file.
void MakeTree(test::TempTree& tree) {
  for (const char* a : {"a", "b", "c", "d"})
    for (const char* b : {"e", "f", "g", "h"})
      for (const char* c : {"i", "j", "k", "l"})
        tree.File(std::string(a) + "/" + b + "/" + c + "/file.txt");
}

std::vector<std::string> PlainWalk(const std::string& top,
                                   const std::string& skip = "") {
  DirectorySource source;
  WalkLog log;
  Walk(nullptr, source, top, log, skip);
  return log.visited;
}

TEST(ReadAhead, WalkSeesEveryDirectoryAsItWouldReadItItself) {
  test::TempTree tree;
  MakeTree(tree);
  std::vector<std::string> expected = PlainWalk(tree.Path());
  ASSERT_EQ(expected.size(), 1u + 4 + 16 + 64);
  struct Case {
    const char* what;
    unsigned workers;
    ReadAheadBudget budget;
    bool slow;  // reads known to wait on the disk
    // The walk's pause at each directory, and each read ahead's: with slow
    // reads the walk overtakes the workers and reads some itself.
    std::chrono::milliseconds walk_pause{1};
    std::chrono::milliseconds read_pause{0};
  };
  const ReadAheadBudget most{};
  const Case cases[] = {
      {"one worker", 1, most, false},
      {"four workers", 4, most, false},
      // Down to one listing of any size ahead and two frontier entries.
      {"tiny budget", 3, {2, 1, 2}, false},
      {"few frontier entries", 2, {8, 1024 * 1024, 3}, false},
      {"more workers than cores", 24, most, false},
      {"reads waiting on the disk", 8, most, true},
      // Listings held far ahead give way to nearer directories all the time.
      {"reads waiting on the disk, tiny budget", 8, {3, 1024 * 1024, 4}, true,
       std::chrono::milliseconds(0), std::chrono::milliseconds(1)},
      {"walk overtaking slow reads", 2, most, false, std::chrono::milliseconds(0),
       std::chrono::milliseconds(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t handles = test::OpenHandleCount();
    DirectorySource source;
    source.read_pause = c.read_pause;
    WalkLog log;
    {
      ReadAhead engine(source, c.workers, c.budget, c.slow);
      ASSERT_EQ(engine.Workers(), c.workers);
      // Twice: a second walk over the same tree starts afresh.
      for (int run = 0; run < 2; ++run) {
        log = WalkLog();
        Walk(&engine, source, tree.Path(), log, "", c.walk_pause);
        EXPECT_EQ(log.visited, expected);
        engine.Stop();
        EXPECT_EQ(handles, test::OpenHandleCount());
      }
    }
    // The workers read ahead of the walk, if not always: with slow reads
    // the walk reads those it reaches before any worker has begun.
    EXPECT_GT(log.read_ahead, 0u);
    if (c.read_pause.count() > 0) {
      EXPECT_LT(log.read_ahead, expected.size());
    }
  }
}

TEST(ReadAhead, SkippedSubtreeIsDroppedAndStopClosesEverything) {
  test::TempTree tree;
  MakeTree(tree);
  std::string skip = tree.Path("b");
  std::vector<std::string> expected = PlainWalk(tree.Path(), skip);
  std::size_t handles = test::OpenHandleCount();
  DirectorySource source;
  ReadAhead engine(source, 2, {6, 1024 * 1024, 256});
  WalkLog log;
  Walk(&engine, source, tree.Path(), log, skip, std::chrono::milliseconds(1));
  EXPECT_EQ(log.visited, expected);
  engine.Stop();
  EXPECT_EQ(handles, test::OpenHandleCount());

  // Stopped part-way, as the match limit ends a walk: reads in flight and
  // read ahead are all given back.
  Prefetched top = engine.Take(tree.Path());
  ASSERT_EQ(top.result, nullptr);
  int descriptor = open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto listing = source.Read(descriptor, 0, nullptr);
  SubdirectoryList subdirectories;
  source.Subdirectories(*listing, subdirectories);
  struct stat info;
  ASSERT_EQ(fstat(descriptor, &info), 0);
  engine.Descend(tree.Path(), descriptor, static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino),
                 subdirectories);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  engine.Close(std::span<const int>(&descriptor, 1));
  engine.Stop();
  EXPECT_EQ(handles, test::OpenHandleCount());
}

TEST(ReadAhead, HoldsHalfItsListingsWhileReadsAreFast) {
  test::TempTree tree;
  MakeTree(tree);
  DirectorySource source;
  // One worker, beside the walk: reads come from the cache as fast as the
  // walk takes them, and half the budget keeps the worker busy. On one
  // core the worker is the only reader, and may hold the whole budget.
  ReadAheadBudget budget{8, 1024 * 1024, 256};
  std::size_t held_at_most = AllowedCores() > 1 ? budget.listings / 2 : budget.listings;
  ReadAhead engine(source, 1, budget);
  WalkLog log;
  most_listings_alive = 0;
  Walk(&engine, source, tree.Path(), log, "", std::chrono::milliseconds(1));
  engine.Stop();
  EXPECT_GT(log.read_ahead, 0u);
  // Held ahead or in flight, and the one the walk lists.
  EXPECT_LE(most_listings_alive.load(), static_cast<int>(held_at_most) + 1);
}

std::uint64_t InodeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// The budget is full of b, c and d, read while the walk waits on a; a's
// subdirectories, found when it is read, are nearer the walk than those.
// They are all read at once, d and c giving way and read again later,
// rather than each after the walk has taken the one before; on two cores,
// where reading again costs more than it gains, one after the other.
TEST(ReadAhead, OnceReadsWaitNearerDirectoriesTakeTheRoomOfFartherOnes) {
  test::TempTree tree;
  for (const char* leaf : {"a/x", "a/y", "a/z", "b", "c", "d"})
    tree.File(std::string(leaf) + "/file.txt");
  std::vector<std::string> expected = PlainWalk(tree.Path());
  DirectorySource source;
  source.pause_of_inode[InodeOf(tree.Path("a"))] = std::chrono::milliseconds(30);
  source.pause_of_inode[InodeOf(tree.Path("a/x"))] = std::chrono::milliseconds(30);
  std::size_t handles = test::OpenHandleCount();
  {
    ReadAhead engine(source, 8, {4, 1024 * 1024, 256}, true);
    WalkLog log;
    Walk(&engine, source, tree.Path(), log);
    EXPECT_EQ(log.visited, expected);
    engine.Stop();
    EXPECT_EQ(log.read_ahead, expected.size() - 1);  // all but the top
  }
  EXPECT_EQ(handles, test::OpenHandleCount());
  auto first = [&](const char* relative) {
    auto at = source.reads.find(InodeOf(tree.Path(relative)));
    EXPECT_NE(at, source.reads.end()) << relative;
    return at != source.reads.end() ? at->second : DirectorySource::Span{};
  };
  if (AllowedCores() < 3) {
    EXPECT_FALSE(first("a/y").began < first("a/x").ended) << "y began before x ended";
    EXPECT_EQ(source.reads.count(InodeOf(tree.Path("d"))), 1u) << "d gave way";
    return;
  }
  EXPECT_TRUE(first("a/y").began < first("a/x").ended) << "y waited for x";
  EXPECT_TRUE(first("a/z").began < first("a/x").ended) << "z waited for x";
  EXPECT_EQ(source.reads.count(InodeOf(tree.Path("d"))), 2u) << "d never gave way";
}

TEST(ReadAhead, DirectoryThatIsNotWhatItsParentListedIsLeftToTheWalk) {
  test::TempTree tree;
  tree.File("good/file.txt");
  tree.File("other/file.txt");
  tree.File("real/file.txt");
  DirectorySource source;
  ReadAhead engine(source, 2);
  ASSERT_EQ(engine.Take(tree.Path()).result, nullptr);
  int descriptor = open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto listing = source.Read(descriptor, 0, nullptr);
  SubdirectoryList subdirectories;
  source.Subdirectories(*listing, subdirectories);
  ASSERT_EQ(subdirectories.size(), 3u);
  // "other" and "real" listed each with the other's inode, as if replaced
  // after the listing.
  std::swap(subdirectories[1].inode, subdirectories[2].inode);
  struct stat info;
  ASSERT_EQ(fstat(descriptor, &info), 0);
  engine.Descend(tree.Path(), descriptor, static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino),
                 subdirectories);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Prefetched good = engine.Take(tree.Path("good"));
  EXPECT_NE(good.result, nullptr);
  engine.Close(std::span<const int>(&good.descriptor, 1));
  EXPECT_EQ(engine.Take(tree.Path("other")).result, nullptr);
  EXPECT_EQ(engine.Take(tree.Path("real")).result, nullptr);
  engine.Stop();
  close(descriptor);
}

// Reads count as waiting on the disk (which starts more workers) only for
// the time their size does not explain: a large directory read from the
// cache is slow without any wait.
TEST(ReadAhead, OnlyTimeThatTheListingsSizeDoesNotExplainIsWaiting) {
  struct Case {
    const char* what;
    long micro;
    std::size_t bytes;
    bool waits;
  };
  const Case cases[] = {
      {"small directory from the cache", 40, 2 * 1024, false},
      {"2,000 entries from the cache", 500, 100 * 1024, false},
      {"30,000 entries from the cache", 8500, 1500 * 1024, false},
      {"small directory from the disk", 2000, 2 * 1024, true},
      {"2,000 entries from the disk", 8000, 100 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double waited = WaitedMicro(std::chrono::microseconds(c.micro), c.bytes);
    EXPECT_GE(waited, 0);
    EXPECT_LE(waited, static_cast<double>(c.micro));
    EXPECT_EQ(c.waits, waited > kWaitingOnTheDiskMicro) << waited;
  }
}

TEST(ReadAhead, WorkerRuleFollowsTheEnvironment) {
  const char* given = std::getenv("FERRIT_READ_AHEAD_WORKERS");
  std::string saved = given != nullptr ? given : "";
  setenv("FERRIT_READ_AHEAD_WORKERS", "0", 1);
  EXPECT_EQ(ReadAheadWorkers(), 0u);
  EXPECT_TRUE(ReadAheadRequested());
  setenv("FERRIT_READ_AHEAD_WORKERS", "3", 1);
  EXPECT_EQ(ReadAheadWorkers(), 3u);
  // Unreadable: the rule for the cores this process may use.
  setenv("FERRIT_READ_AHEAD_WORKERS", "many", 1);
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  auto cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  EXPECT_EQ(ReadAheadWorkers(), cores <= 1 ? 0u : std::min(4 * cores, 64u));
  EXPECT_FALSE(ReadAheadRequested());
  if (given != nullptr)
    setenv("FERRIT_READ_AHEAD_WORKERS", saved.c_str(), 1);
  else
    unsetenv("FERRIT_READ_AHEAD_WORKERS");
}

}  // namespace
}  // namespace ferrit::platform::posix
