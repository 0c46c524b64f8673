// The planner of what is read ahead, driven by a scripted order of reads
// handed back: nearest in walk order first, within its budgets and its
// region; what the walk passes by is dropped; the walk reads itself what is
// not begun, and waits for what is; a listing read a while ago is checked,
// and the top of a mount read again by the walk; a walk that ends leaves
// unread what no reader has begun, and abandons the rest; descriptors
// running short cost reads ahead, never a directory.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/scripted_reader.h"
#include "walk/read_ahead_planner.h"

namespace ferrit::walk {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;
using test::ScriptedReader;

PlannerBudget Budget(std::size_t listings) {
  PlannerBudget budget;
  budget.listings = listings;
  return budget;
}

// The top, read by the walk itself and entered.
PlannedDirectory* EnterTop(ReadAheadPlanner& planner, ScriptedReader& reader) {
  PlannedDirectory* top =
      planner.Top("top", platform::ListingUse::EntriesAndSubdirectories);
  reader.ReadNow(*top);
  planner.Entered(*top);
  return top;
}

class Planner : public ::testing::Test {
 protected:
  test::TempTree tree;
};

TEST_F(Planner, StartsTheNearestInWalkOrderWithinItsBudget) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b", "c"}},
                                      {"a", {"a1", "a2"}},
                                      {"b", {"b1"}}});
  ReadAheadPlanner planner(reader, Budget(2));
  PlannedDirectory* top = EnterTop(planner, reader);
  EXPECT_EQ((Names{"a", "b"}), reader.submitted);

  // Handed back in the other order. "a1" is nearer than "b", which gives
  // way to it: what is held ahead is the nearest that is known.
  ASSERT_TRUE(reader.Complete("b"));
  ASSERT_TRUE(reader.Complete("a"));
  planner.Poll();
  EXPECT_EQ((Names{"a", "b", "a1"}), reader.submitted);

  // Taking "a" makes room for its next subdirectory, nearer than "b".
  PlannedDirectory* a = planner.Take(*top, 0);
  EXPECT_EQ(ReadOutcome::Read, a->outcome);
  planner.Entered(*a);
  EXPECT_EQ((Names{"a", "b", "a1", "a2"}), reader.submitted);

  // Not begun by a reader: the walk reads it itself rather than wait, and
  // "b" is read again in its turn.
  PlannedDirectory* a1 = planner.Take(*a, 0);
  EXPECT_EQ(ReadOutcome::NotRead, a1->outcome);
  reader.ReadNow(*a1);
  planner.Entered(*a1);
  EXPECT_EQ((Names{"top", "a1"}), reader.read_by_the_walk);
  EXPECT_EQ((Names{"a", "b", "a1", "a2", "b"}), reader.submitted);
  planner.Leave(*a1);

  // Begun: the walk waits for it.
  reader.Begin("a2");
  PlannedDirectory* a2 = planner.Take(*a, 1);
  EXPECT_EQ(ReadOutcome::Read, a2->outcome);
  EXPECT_EQ((Names{"a2"}), reader.waited_for);
  planner.Leave(*a2);
  planner.Leave(*a);

  // Leaving "a", the walk has room for "c"; "b1" once "b" is back.
  EXPECT_EQ((Names{"a", "b", "a1", "a2", "b", "c"}), reader.submitted);
  ASSERT_TRUE(reader.Complete("b"));
  PlannedDirectory* b = planner.Take(*top, 1);
  EXPECT_EQ(ReadOutcome::Read, b->outcome);
  planner.Entered(*b);
  EXPECT_EQ((Names{"a", "b", "a1", "a2", "b", "c", "b1"}), reader.submitted);
  EXPECT_EQ((Names{"top", "a1"}), reader.read_by_the_walk);
  planner.Leave(*b);
  planner.Leave(*top);
}

TEST_F(Planner, WhatTheWalkPassesByIsDroppedAndFreedOnceBack) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b", "c"}}, {"a", {"a1"}}});
  ReadAheadPlanner planner(reader, Budget(3));
  PlannedDirectory* top = EnterTop(planner, reader);
  ASSERT_TRUE(reader.Complete("a"));
  reader.Begin("b");
  // The walk skips "a" and "b" (it could not enter them, say).
  PlannedDirectory* c = planner.Take(*top, 2);
  EXPECT_EQ(ReadOutcome::NotRead, c->outcome);  // withdrawn
  EXPECT_EQ(0u, planner.ahead());
  // Handed back after they were dropped: freed, never handed to the walk,
  // and nothing below them is started.
  ASSERT_TRUE(reader.Complete("b"));
  planner.Poll();
  EXPECT_EQ((Names{"a", "b", "c"}), reader.submitted);
  EXPECT_EQ(0u, planner.out());
  planner.Leave(*c);
  planner.Leave(*top);
}

TEST_F(Planner, DescriptorsShortCostReadsAheadNeverADirectory) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b", "c", "d"}}});
  ReadAheadPlanner planner(reader, Budget(4));
  PlannedDirectory* top = EnterTop(planner, reader);
  EXPECT_EQ((Names{"a", "b", "c", "d"}), reader.submitted);

  // A reader found no descriptor: the walk reads it itself.
  ASSERT_TRUE(reader.Complete("a", ReadOutcome::Scarce));
  ASSERT_TRUE(reader.Complete("b"));
  PlannedDirectory* a = planner.Take(*top, 0);
  EXPECT_EQ(ReadOutcome::NotRead, a->outcome);
  planner.Leave(*a);

  // The walk's own open found none either: everything ahead is given back
  // (what is out, once it is back), and read again later, by the walk or
  // ahead of it within a smaller budget.
  EXPECT_TRUE(planner.GiveBackAhead());
  EXPECT_EQ(0u, planner.ahead());
  EXPECT_FALSE(planner.GiveBackAhead());
  ASSERT_TRUE(reader.Complete("c"));
  ASSERT_TRUE(reader.Complete("d"));
  planner.Poll();
  EXPECT_EQ(0u, planner.out());
  PlannedDirectory* b = planner.Take(*top, 1);
  EXPECT_EQ(ReadOutcome::NotRead, b->outcome);
  reader.ReadNow(*b);
  planner.Entered(*b);
  planner.Leave(*b);
  PlannedDirectory* c = planner.Take(*top, 2);
  planner.Leave(*c);
  PlannedDirectory* d = planner.Take(*top, 3);
  planner.Leave(*d);
  planner.Leave(*top);
  EXPECT_EQ(0u, planner.out());
}

TEST_F(Planner, AWalkThatEndsTakesBackTheReadsNotBegunAndAbandonsTheOthers) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b", "c"}}});
  {
    ReadAheadPlanner planner(reader, Budget(3));
    EnterTop(planner, reader);
    reader.Begin("b");
  }  // the walk ends here, as its match limit would end it
  EXPECT_EQ((Names{"a", "b", "c"}), reader.submitted);
  // The one a reader had begun is not waited for: it may never end.
  EXPECT_TRUE(reader.waited_for.empty());
  EXPECT_EQ((Names{"b"}), reader.abandoned);
  EXPECT_TRUE(reader.Pending().empty());
  // Its job and the parent it opens from are the reader's to keep until
  // it ends (a use after free here, otherwise).
  reader.EndAbandoned();
}

TEST_F(Planner, AListingReadAWhileAgoIsCheckedToBeWhatItsNameLeadsTo) {
  struct Case {
    const char* what;
    Clock::duration age;
    bool stale;
    bool read_again;
  } cases[] = {
      {"fresh, not checked", 1ms, true, false},
      {"old, still named", 3ms, false, false},
      {"old, named elsewhere now", 3ms, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedReader reader(tree.Path(), {{"top", {"a"}}});
    ReadAheadPlanner planner(reader, Budget(4));
    PlannedDirectory* top = EnterTop(planner, reader);
    ASSERT_TRUE(reader.Complete("a"));
    reader.now += c.age;
    if (c.stale) reader.stale.insert("a");
    PlannedDirectory* a = planner.Take(*top, 0);
    EXPECT_EQ(c.read_again ? ReadOutcome::NotRead : ReadOutcome::Read, a->outcome);
    planner.Leave(*a);
    planner.Leave(*top);
  }
}

TEST_F(Planner, TheTopOfAMountIsReadAgainByTheWalk) {
  for (bool mount : {false, true}) {
    SCOPED_TRACE(mount);
    ScriptedReader reader(tree.Path(), {{"top", {"a"}}, {"a", {"a1"}}});
    if (mount) reader.mount_roots.insert("a");
    ReadAheadPlanner planner(reader, Budget(4));
    PlannedDirectory* top = EnterTop(planner, reader);
    ASSERT_TRUE(reader.Complete("a"));
    planner.Poll();
    // Nothing below it is read before the walk has checked it.
    EXPECT_EQ(mount ? Names{"a"} : (Names{"a", "a1"}), reader.submitted);
    PlannedDirectory* a = planner.Take(*top, 0);
    EXPECT_EQ(mount ? ReadOutcome::NotRead : ReadOutcome::Read, a->outcome);
    planner.Leave(*a);
    planner.Leave(*top);
  }
}

TEST_F(Planner, ReadsOutAtOnceAreAFewForEachReaderAndNeverFewerThanTheLeast) {
  struct Case {
    unsigned readers;
    std::size_t per_reader;
    std::size_t least;
    std::size_t out;
  } cases[] = {
      {1, 3, 2, 3},
      {1, 1, 4, 4},
      {2, 3, 1, 6},
  };
  Names ten{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    ScriptedReader reader(tree.Path(), {{"top", ten}});
    reader.readers = c.readers;
    PlannerBudget budget = Budget(100);
    budget.in_flight_per_reader = c.per_reader;
    budget.least_in_flight = c.least;
    ReadAheadPlanner planner(reader, budget);
    PlannedDirectory* top = EnterTop(planner, reader);
    EXPECT_EQ(c.out, reader.submitted.size());
    // One back, one more out.
    ASSERT_TRUE(reader.Complete("0"));
    planner.Poll();
    EXPECT_EQ(c.out + 1, reader.submitted.size());
    planner.Leave(*top);
  }
}

TEST_F(Planner, BytesHeldAheadBoundWhatIsRead) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b"}}, {"a", {"a1"}}});
  PlannerBudget budget = Budget(100);
  budget.bytes = 1;  // any listing held fills it
  ReadAheadPlanner planner(reader, budget);
  PlannedDirectory* top = EnterTop(planner, reader);
  ASSERT_TRUE(reader.Complete("a"));
  planner.Poll();
  // The listing of "a" is all the budget: nothing below it yet.
  EXPECT_EQ((Names{"a", "b"}), reader.submitted);
  // Taken by the walk, it no longer counts.
  PlannedDirectory* a = planner.Take(*top, 0);
  planner.Entered(*a);
  EXPECT_EQ((Names{"a", "b", "a1"}), reader.submitted);
  planner.Leave(*a);
  planner.Leave(*top);
}

TEST_F(Planner, ReadsAheadStayWithinTheRegionAboveTheWalk) {
  // top ─┬─ a ─┬─ b ─┬─ c
  //      │     │     └─ x
  //      │     └─ y
  //      └─ z ── z1
  ScriptedReader reader(tree.Path(), {{"top", {"a", "z"}},
                                      {"a", {"b", "y"}},
                                      {"b", {"c", "x"}},
                                      {"z", {"z1"}}});
  PlannerBudget budget = Budget(100);
  budget.region = 1;  // the subtree of the walk's parent
  ReadAheadPlanner planner(reader, budget);
  PlannedDirectory* top = EnterTop(planner, reader);
  ASSERT_TRUE(reader.Complete("a"));
  PlannedDirectory* a = planner.Take(*top, 0);
  planner.Entered(*a);
  ASSERT_TRUE(reader.Complete("b"));
  PlannedDirectory* b = planner.Take(*a, 0);
  planner.Entered(*b);
  // In "b", the region is the subtree of "a": "z" is read (it was started
  // from the top, in the region then), but nothing below it.
  ASSERT_TRUE(reader.Complete("z"));
  planner.Poll();
  EXPECT_EQ((Names{"a", "z", "b", "y", "c", "x"}), reader.submitted);
  // Back in "a", the region is the whole tree again.
  planner.Leave(*b);
  EXPECT_EQ((Names{"a", "z", "b", "y", "c", "x", "z1"}), reader.submitted);
  planner.Leave(*a);
  planner.Leave(*top);
}

TEST_F(Planner, ADirectoryGivenUpIsReadFromOnlyOnceOpenedAgain) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b"}}});
  reader.readers = 1;
  PlannerBudget budget = Budget(100);
  budget.in_flight_per_reader = 1;
  budget.least_in_flight = 1;
  ReadAheadPlanner planner(reader, budget);
  PlannedDirectory* top = EnterTop(planner, reader);
  EXPECT_EQ((Names{"a"}), reader.submitted);
  // The walk gives up the top's descriptor: the read out borrows it until
  // it is back, and nothing more is read from it.
  planner.CloseDirectory(*top);
  EXPECT_TRUE(top->directory.is_open());
  ASSERT_TRUE(reader.Complete("a"));
  planner.Poll();
  EXPECT_FALSE(top->directory.is_open());
  EXPECT_EQ((Names{"a"}), reader.submitted);
  // Opened again, its next subdirectory is read ahead.
  ASSERT_EQ(platform::OpenResult::Opened,
            platform::OpenRootDirectory(tree.Path(), top->directory));
  planner.Reopened(*top);
  planner.Poll();
  EXPECT_EQ((Names{"a", "b"}), reader.submitted);
  planner.Leave(*top);
}

TEST_F(Planner, WhatAReadThrewIsThrownOnTheWalksThreadOnce) {
  ScriptedReader reader(tree.Path(), {{"top", {"a", "b"}}});
  ReadAheadPlanner planner(reader, Budget(4));
  PlannedDirectory* top = EnterTop(planner, reader);
  reader.failures["a"] = std::make_exception_ptr(std::bad_alloc());
  ASSERT_TRUE(reader.Complete("a", ReadOutcome::Refused));
  EXPECT_THROW(planner.Poll(), std::bad_alloc);
  // The planner is whole: the walk reads "a" itself, and goes on.
  planner.Poll();
  PlannedDirectory* a = planner.Take(*top, 0);
  EXPECT_EQ(ReadOutcome::NotRead, a->outcome);
  planner.Leave(*a);
  planner.Leave(*top);
}

TEST(PlannerWalkOrder, SubdirectoriesComparedAsTheWalkReachesThem) {
  // top ─┬─ x(0) ─┬─ x0(0)
  //      │        └─ x1(1) ── x10(0)
  //      └─ y(1)
  PlannedDirectory top, x, y, x0, x1, x10;
  auto place = [](PlannedDirectory& child, PlannedDirectory& parent, std::uint32_t slot) {
    child.parent_node = &parent;
    child.slot = slot;
    child.depth = parent.depth + 1;
  };
  place(x, top, 0);
  place(y, top, 1);
  place(x0, x, 0);
  place(x1, x, 1);
  place(x10, x1, 0);
  struct Case {
    const char* what;
    const PlannedDirectory* a;
    std::size_t s;
    const PlannedDirectory* b;
    std::size_t t;
    bool before;
  } cases[] = {
      {"siblings", &top, 0, &top, 1, true},
      {"siblings, the other way", &top, 1, &top, 0, false},
      {"below an earlier sibling", &x1, 0, &top, 1, true},
      {"a later sibling of an ancestor", &top, 1, &x10, 0, false},
      {"cousins", &x, 1, &x1, 0, true},  // x1 itself before its own first
      {"apart below the top", &x0, 3, &x1, 0, true},
      {"the same place", &x, 1, &x, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.before, ComesBefore(c.a, c.s, c.b, c.t));
  }
}

}  // namespace
}  // namespace ferrit::walk
