// A listing read ahead of the walk holds the details that its patterns'
// verbose records show, examined when it was read: the walk hands them out
// without examining the entries again, and examines itself what no pattern
// of the plan covered.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fixture_tree.h"

namespace ferrit {
namespace {

struct Found {
  std::string name;
  std::uint64_t size;
  bool operator==(const Found&) const = default;
};

std::vector<Found> Enumerate(const platform::Directory& directory,
                             const platform::Listing& listing, const char* pattern,
                             const platform::FindOptions& options) {
  std::vector<Found> found;
  platform::FindRecord record;
  platform::FindHandle* handle =
      platform::FindFirst(directory, listing, pattern, options, record);
  for (bool more = handle != nullptr; more;
       more = platform::FindNext(handle, record))
    found.push_back({record.name, record.size});
  platform::FindClose(handle);
  return found;
}

TEST(HeldDetails, VerboseRecordsShowTheEntriesAsTheyWereWhenRead) {
  test::TempTree tree;
  tree.File("a.txt", 10);
  tree.File("b.log", 20);
  tree.Dir("sub.txt");
  platform::Directory directory;
  ASSERT_EQ(platform::OpenResult::Opened,
            platform::OpenRootDirectory(tree.Path(), directory));

  platform::EnumerationPlan plan;
  plan.patterns = {"*.txt"};
  plan.options.detail = platform::FindDetail::Full;
  plan.options.kinds = platform::kFileEntries;
  platform::Listing listing;
  platform::ReadBuffer buffer;
  ASSERT_EQ(platform::ListingResult::Read,
            platform::ReadListingAhead(directory, platform::ListingUse::Entries, &plan,
                                       listing, buffer));
  // Changed after the read: the pattern of the plan shows the size it had
  // then, a pattern outside the plan the size it has now.
  std::filesystem::resize_file(tree.Path("a.txt"), 11);
  std::filesystem::resize_file(tree.Path("b.log"), 21);

  EXPECT_EQ((std::vector<Found>{{"a.txt", 10}}),
            Enumerate(directory, listing, "*.txt", plan.options));
  EXPECT_EQ((std::vector<Found>{{"b.log", 21}}),
            Enumerate(directory, listing, "*.log", plan.options));

  // A plan that asks for names and kinds alone holds nothing.
  plan.options.detail = platform::FindDetail::NameAndKind;
  ASSERT_EQ(platform::OpenResult::Opened,
            platform::OpenRootDirectory(tree.Path(), directory));
  ASSERT_EQ(platform::ListingResult::Read,
            platform::ReadListingAhead(directory, platform::ListingUse::Entries, &plan,
                                       listing, buffer));
  std::filesystem::resize_file(tree.Path("a.txt"), 12);
  EXPECT_EQ((std::vector<Found>{{"a.txt", 12}}),
            Enumerate(directory, listing, "*.txt",
                      {platform::FindDetail::Full, platform::kFileEntries}));
}

}  // namespace
}  // namespace ferrit
