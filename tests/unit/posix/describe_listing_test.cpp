// A large listing the walk read itself is examined in parts, by the readers
// and the walk together, as a listing read ahead is: the details its
// patterns will show, and the version column, held when it was examined,
// whatever the number of readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/pe_builder.h"
#include "walk/read_job.h"
#include "walk/reader_pool.h"

namespace ferrit::walk {
namespace {

constexpr int kFiles = 5000;

std::string FileName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%04d.txt", i);
  return name;
}

// A program whose version block says 1.2.3.4.
std::string VersionedImage() {
  test::VersionBlockOptions versioned;
  versioned.file_version = {1, 2, 3, 4};
  test::PeOptions pe;
  pe.version_block = test::BuildVersionBlock(versioned);
  return test::BuildPeImage(pe).bytes;
}

// Verbose lines of "*.txt" files with their version column.
ReadPlan VerbosePlanWithVersions() {
  ReadPlan plan;
  plan.enumerations.patterns = {"*.txt"};
  plan.enumerations.options = {platform::FindDetail::Full, platform::kFileEntries};
  plan.version_column = true;
  return plan;
}

TEST(DescribeListing, ALargeListingIsExaminedInPartsAsItWasRead) {
  test::TempTree tree;
  for (int i = 0; i < kFiles; ++i) tree.File(FileName(i), 1);
  const std::string image = VersionedImage();
  const ReadPlan plan = VerbosePlanWithVersions();

  for (PoolMode mode : {PoolMode{0, 0, false}, PoolMode{1, 1, false}, PoolMode{4, 4, true}}) {
    SCOPED_TRACE(mode.threads);
    // A versioned file in the first part and one in the last.
    tree.FileWithContent(FileName(1), image);
    tree.FileWithContent(FileName(kFiles - 2), image);
    ReaderPool pool(mode, 512);
    ReadJob job;
    job.name = tree.Path();
    job.plan = &plan;
    pool.ReadNow(job);
    ASSERT_EQ(ReadOutcome::Read, job.outcome);
    pool.DescribeListing(job);
    pool.FinishDescribing();
    // Changed once examined: what is handed out is what they were.
    for (int i : {0, 1, kFiles / 2, kFiles - 2, kFiles - 1})
      tree.FileWithContent(FileName(i), "changed since\n");

    platform::FindRecord record;
    platform::FindHandle* handle =
        platform::FindFirst(job.directory, job.listing, "*.txt", plan.enumerations.options, record);
    int count = 0;
    for (bool more = handle != nullptr; more; more = platform::FindNext(handle, record)) {
      std::string name = record.name;
      bool versioned_file = name == FileName(1) || name == FileName(kFiles - 2);
      EXPECT_EQ(versioned_file ? image.size() : 1u, record.size) << name;
      const char* version = job.versions.Find(record.held_index);
      ASSERT_NE(nullptr, version) << name;
      EXPECT_STREQ(versioned_file ? "1.2.03.0004" : "", version) << name;
      ++count;
    }
    platform::FindClose(handle);
    EXPECT_EQ(kFiles, count);
    for (int i : {0, 1, kFiles / 2, kFiles - 2, kFiles - 1}) tree.File(FileName(i), 1);
  }
}

// The walk hands entries out as their parts are done, and may stop early (a
// match limit): what is still out is waited for all the same, every entry
// examined once the walk is done with the listing.
TEST(DescribeListing, PartsStillOutAreWaitedForWhenTheWalkStopsEarly) {
  test::TempTree tree;
  for (int i = 0; i < kFiles; ++i) tree.File(FileName(i), 1);
  ReadPlan plan;
  plan.enumerations.patterns = {"*.txt"};
  plan.enumerations.options = {platform::FindDetail::Full, platform::kFileEntries};
  for (PoolMode mode : {PoolMode{0, 0, false}, PoolMode{2, 2, false}, PoolMode{8, 8, true}}) {
    SCOPED_TRACE(mode.threads);
    ReadJob job;
    ReaderPool pool(mode, 512);
    job.name = tree.Path();
    job.plan = &plan;
    pool.ReadNow(job);
    pool.DescribeListing(job);
    platform::FindRecord record;
    platform::FindHandle* handle =
        platform::FindFirst(job.directory, job.listing, "*.txt", plan.enumerations.options, record);
    ASSERT_NE(nullptr, handle);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(FileName(i), record.name);
      EXPECT_EQ(1u, record.size);
      ASSERT_TRUE(platform::FindNext(handle, record));
    }
    platform::FindClose(handle);
    pool.FinishDescribing();
    platform::HeldEntry entry;
    std::size_t examined = 0;
    for (std::size_t at = 0; at < job.listing.size(); ++at)
      examined += platform::HeldEntryAt(job.listing, at, entry);
    EXPECT_EQ(static_cast<std::size_t>(kFiles), examined);
  }
}

// Where lines show the version column, a listing of a few hundred files is
// shared out too: one read ahead holds its details, and leaves the files'
// versions to be read in parts as the walk takes it; a smaller one read
// ahead holds them itself; one the walk read itself is examined whole.
TEST(DescribeListing, TheVersionColumnOfAFewHundredFilesIsReadInParts) {
  struct Case {
    int files;
    ReadFor read_for;
    bool held_by_the_read;
  };
  const Case cases[] = {
      {static_cast<int>(kLeastEntriesToShareVersions) + 44, ReadFor::Ahead, false},
      {static_cast<int>(kLeastEntriesToShareVersions) - 56, ReadFor::Ahead, true},
      {static_cast<int>(kLeastEntriesToShareVersions) + 44, ReadFor::Walk, false},
  };
  const std::string image = VersionedImage();
  const ReadPlan plan = VerbosePlanWithVersions();

  for (const Case& c : cases) {
    test::TempTree tree;
    for (int i = 0; i < c.files; ++i)
      if (i % 7 == 3)
        tree.FileWithContent(FileName(i), image);
      else
        tree.File(FileName(i), 1);
    for (PoolMode mode : {PoolMode{0, 0, false}, PoolMode{1, 1, false}, PoolMode{4, 4, true}}) {
      SCOPED_TRACE(testing::Message() << c.files << " files, " << mode.threads << " readers");
      ReaderPool pool(mode, 512);
      platform::ReadBuffer buffer;
      ReadJob job;
      job.name = tree.Path();
      job.plan = &plan;
      RunReadJob(job, buffer, c.read_for);
      ASSERT_EQ(ReadOutcome::Read, job.outcome);
      EXPECT_EQ(c.held_by_the_read, job.versions_held);
      pool.DescribeListing(job);
      EXPECT_TRUE(job.versions_held);

      platform::FindRecord record;
      platform::FindHandle* handle = platform::FindFirst(job.directory, job.listing, "*.txt",
                                                         plan.enumerations.options, record);
      int count = 0;
      for (bool more = handle != nullptr; more; more = platform::FindNext(handle, record)) {
        std::string name = record.name;
        bool versioned_file = (std::stoi(name.substr(1, 4)) % 7) == 3;
        const char* version = job.versions.Find(record.held_index);
        ASSERT_NE(nullptr, version) << name;
        EXPECT_STREQ(versioned_file ? "1.2.03.0004" : "", version) << name;
        ++count;
      }
      platform::FindClose(handle);
      EXPECT_EQ(c.files, count);
    }
  }
}

}  // namespace
}  // namespace ferrit::walk
