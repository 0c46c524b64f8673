// A large directory's listing read in parts, by several threads at once,
// holds every entry once, in the order of a listing read whole: whatever
// the number of parts (many of them empty), through the directory's own
// descriptor or descriptors of their own, read by the walk or ahead of it,
// and when the readers can open no descriptor.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fixture_tree.h"
#include "walk/read_job.h"
#include "walk/reader_pool.h"

namespace ferrit::walk {
namespace {

// Enough for the rest after the first block to be cut into several parts.
constexpr int kFiles = 20000;

using Entries = std::vector<std::tuple<std::string, std::uint64_t, platform::ListedType>>;

Entries EntriesOf(const platform::Listing& listing) {
  Entries entries;
  for (const platform::ListedEntry& entry : listing)
    entries.emplace_back(listing.NameOf(entry), entry.index, entry.type);
  return entries;
}

class ListingParts : public ::testing::Test {
 protected:
  // On ext4, where a large directory is hash-indexed: the temporary
  // directory, or where that is another file system (a tmpfs /tmp), the
  // working directory, the build tree's.
  static void SetUpTestSuite() {
    const char* saved = std::getenv("TMPDIR");
    std::string kept = saved != nullptr ? saved : "";
    struct statfs about;
    if (statfs(std::filesystem::temp_directory_path().c_str(), &about) == 0 &&
        about.f_type != EXT4_SUPER_MAGIC)
      setenv("TMPDIR", std::filesystem::current_path().c_str(), 1);
    tree_ = new test::TempTree;
    if (saved != nullptr)
      setenv("TMPDIR", kept.c_str(), 1);
    else
      unsetenv("TMPDIR");
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "entry-%05d", i);
      tree_->File(name);
    }
    tree_->Dir("sub");
    tree_->File("sub/inside");
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  // The listing read whole, in one run of reads.
  static Entries Whole() {
    platform::Directory directory;
    EXPECT_EQ(platform::OpenResult::Opened, platform::OpenRootDirectory(tree_->Path(), directory));
    platform::Listing listing;
    platform::ReadBuffer buffer;
    EXPECT_EQ(platform::ListingResult::Read,
              platform::ReadListing(directory, platform::ListingUse::EntriesAndSubdirectories,
                                    listing, buffer));
    return EntriesOf(listing);
  }

  static test::TempTree* tree_;
};

test::TempTree* ListingParts::tree_ = nullptr;

TEST_F(ListingParts, PartsTogetherHoldEveryEntryOnceInOrder) {
  const Entries whole = Whole();
  ASSERT_EQ(static_cast<std::size_t>(kFiles + 3), whole.size());  // ".", ".." and "sub"
  for (std::size_t parts : {1, 2, 5, 16}) {
    for (bool own_descriptor : {true, false}) {
      SCOPED_TRACE(testing::Message() << parts << " parts, own descriptor " << own_descriptor);
      platform::Directory directory;
      ASSERT_EQ(platform::OpenResult::Opened,
                platform::OpenRootDirectory(tree_->Path(), directory));
      platform::Listing listing;
      platform::ReadBuffer buffer;
      platform::ListingRest rest;
      ASSERT_EQ(platform::ListingResult::Read,
                platform::ReadListing(directory, platform::ListingUse::EntriesAndSubdirectories,
                                      listing, buffer, &rest));
      if (rest.entries == 0) GTEST_SKIP() << "not a hash-indexed directory of ext4";
      // The first block's share suggests about how many are left.
      EXPECT_GT(rest.entries, kFiles / 2u);
      EXPECT_LT(rest.entries, kFiles * 2u);
      std::vector<platform::Listing> read(parts);
      std::vector<platform::Listing*> pointers;
      for (std::size_t part = 0; part < parts; ++part) {
        ASSERT_TRUE(platform::ReadListingPart(directory, rest, part, parts, own_descriptor,
                                              read[part], buffer));
        pointers.push_back(&read[part]);
      }
      platform::JoinListingParts(listing, pointers.data(), parts);
      EXPECT_EQ(whole, EntriesOf(listing));
      for (const platform::Listing& part : read) EXPECT_EQ(0u, part.bytes());
    }
  }
}

// A part without a name of its own still reads one: the first a seek
// finds, which is the next part's. Parts of the last 1/500 of the range,
// about 40 names, 400 of them, most without a name.
TEST_F(ListingParts, PartsWithoutNamesOfTheirOwnAddNone) {
  platform::Directory directory;
  ASSERT_EQ(platform::OpenResult::Opened, platform::OpenRootDirectory(tree_->Path(), directory));
  platform::Listing first;
  platform::ReadBuffer buffer;
  platform::ListingRest rest;
  ASSERT_EQ(platform::ListingResult::Read,
            platform::ReadListing(directory, platform::ListingUse::EntriesAndSubdirectories,
                                  first, buffer, &rest));
  if (rest.entries == 0) GTEST_SKIP() << "not a hash-indexed directory of ext4";
  platform::ListingRest tail;
  tail.from = (std::uint64_t{1} << 63) - (std::uint64_t{1} << 63) / 500;
  tail.entries = 40;
  auto join = [&](std::size_t parts) {
    std::vector<platform::Listing> read(parts);
    std::vector<platform::Listing*> pointers;
    for (std::size_t part = 0; part < parts; ++part) {
      EXPECT_TRUE(
          platform::ReadListingPart(directory, tail, part, parts, true, read[part], buffer));
      pointers.push_back(&read[part]);
    }
    platform::Listing joined;
    platform::JoinListingParts(joined, pointers.data(), parts);
    return EntriesOf(joined);
  };
  const Entries one = join(1);
  EXPECT_GT(one.size(), 10u);
  EXPECT_LT(one.size(), 100u);
  EXPECT_EQ(one, join(400));
}

// The walk reads the directory itself; or a reader reads it ahead and
// leaves the rest, which the walk reads as it takes the listing.
TEST_F(ListingParts, ThePoolReadsTheRestWithItsReaders) {
  const Entries whole = Whole();
  for (PoolMode mode : {PoolMode{1, 1, false}, PoolMode{3, 3, true}, PoolMode{8, 8, true}}) {
    SCOPED_TRACE(mode.threads);
    ReaderPool pool(mode, 64);
    ReadJob walk_reads;
    walk_reads.name = tree_->Path();
    pool.ReadNow(walk_reads);
    ASSERT_EQ(ReadOutcome::Read, walk_reads.outcome);
    EXPECT_EQ(whole, EntriesOf(walk_reads.listing));
    EXPECT_EQ(0u, walk_reads.rest.entries);

    ReadJob ahead;
    ahead.name = tree_->Path();
    pool.Submit(ahead);
    ReadJob* done = nullptr;
    while ((done = pool.TakeDone()) == nullptr) pool.WaitForDone();
    ASSERT_EQ(&ahead, done);
    ASSERT_EQ(ReadOutcome::Read, ahead.outcome);
    pool.DescribeListing(ahead);
    EXPECT_EQ(0u, ahead.rest.entries);
    EXPECT_EQ(whole, EntriesOf(ahead.listing));
    ASSERT_EQ(1u, ahead.subdirectories.size());
    EXPECT_STREQ("sub", ahead.subdirectories.NameOf(ahead.subdirectories[0]));
  }
}

// Readers that can open no descriptor of their own leave their parts to
// the walk, which reads them through the directory's.
TEST_F(ListingParts, PartsNoReaderCouldOpenAreReadByTheWalk) {
  const Entries whole = Whole();
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  // Room for the directory's own descriptor, and for none after it.
  int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  struct rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
  ReaderPool pool(PoolMode{4, 4, true}, 64);
  ReadJob job;
  job.name = tree_->Path();
  {
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    struct Restore {
      const struct rlimit& saved;
      ~Restore() { setrlimit(RLIMIT_NOFILE, &saved); }
    } restore{saved};
    pool.ReadNow(job);
  }
  ASSERT_EQ(ReadOutcome::Read, job.outcome);
  EXPECT_EQ(whole, EntriesOf(job.listing));
}

}  // namespace
}  // namespace ferrit::walk
