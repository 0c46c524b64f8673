// The walk through one directory tree, depth first and pre-order, as the
// tree search drives it: the directory it is in, with its listing, and the
// subdirectory it enters next. The walk reads what nobody read ahead of it
// itself, and keeps the descriptors it needs within a budget.
//
// Descriptors: a directory of the walk's path keeps its descriptor while
// subdirectories of it remain to be entered (a deep chain of single
// directories holds one or two in all); beyond the budget, the ones nearest
// the top are given up, and opened again when the walk comes back to them,
// one component at a time from the deepest one still open, each checked to
// be the very directory it was. When an open finds the process out of
// descriptors, the walk gives back everything held ahead, then what its
// path holds, then waits for reads out, and tries again: a directory is
// skipped for want of one only when it cannot be had even then (the
// process may hold one directory and no more), and the walk says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "walk/read_ahead_planner.h"
#include "walk/reader.h"

namespace ferrit::walk {

struct WalkSettings {
  PlannerBudget read_ahead;
  // Directories of the walk's path that keep their descriptors.
  std::size_t path_descriptors = 64;
};

// The settings for this process: budgets as shares of the descriptors it
// may hold, so that the walk, the reading ahead and the version column's
// reads never run each other short.
WalkSettings DefaultWalkSettings();

class TreeWalk {
 public:
  // `plan`: the enumerations the search will make of every directory it
  // enters, for the readers ahead of the walk to run where the system
  // matches the patterns (Windows).
  TreeWalk(Reader& reader, const WalkSettings& settings, ReadPlan plan = {});
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // Opens and reads the top through its text; `descend`: its subtree will
  // be walked. The top is the walk's directory from here on, even when it
  // could not be read (then it lists nothing).
  void Start(std::string_view text, bool descend);
  // Why the top could not be opened, where it names nothing or no
  // directory; None otherwise.
  platform::RootProblem top_problem() const { return top_problem_; }

  // The directory the walk is in, and its listing (until DoneWithEntries).
  const platform::Directory& directory() const { return levels_.back().node->directory; }
  const platform::Listing& listing() const { return levels_.back().node->listing; }
  // The version texts read ahead with the listing (none when the walk read
  // it itself).
  const HeldVersions& versions() const { return levels_.back().node->versions; }
  // The levels of the walk's path; 0 once it has left the top.
  std::size_t depth() const { return levels_.size(); }

  // The entries of the directory the walk is in have all been searched:
  // only its subdirectories are kept while its subtree is walked.
  void DoneWithEntries();

  // Moves on to the next subdirectory of the directory the walk is in:
  // its name, or null when none is left.
  const char* NextSubdirectory();
  // Enters the subdirectory NextSubdirectory returned; false when it
  // cannot be (gone, no directory, not the one listed, a link that leads
  // into the walk's own path or whose identity cannot be read).
  bool Enter();
  // After Enter failed: whether the subdirectory was one it could not open
  // (rather than one its guard against links kept it out of).
  bool Unopened() const { return unopened_; }
  // Leaves the directory the walk is in, back to its parent.
  void Leave();
  // Gives back descriptors it holds, but the directory it is in's, so that
  // a file or subdirectory of that directory can be opened: what is held
  // ahead, then descriptors of its path, then what reads out hold once they
  // are back. False when none is left to give.
  bool GiveBackDescriptors();

  // What the last Start or Enter lost, rather than found gone: the search
  // is then incomplete, and must say so. A directory is lost when an open
  // was short of descriptors or memory even after the walk gave back all
  // it holds, or when another directory held its name, also when checked
  // once more, so that the one listed could not be walked.
  enum class Loss : std::uint8_t {
    None,
    Opened,     // the directory Start or Enter was to open
    Remaining,  // the rest of the directory the walk is in, which could
                // not be opened again to go on
  };
  Loss loss() const { return loss_; }
  // Why, in the words to show: the system's for what the open was short
  // of, or that another directory took the lost one's place.
  std::string_view LossCause() const;

 private:
  struct Level {
    PlannedDirectory* node = nullptr;
    std::uint32_t cursor = 0;  // the next subdirectory to move on to
    // The identity the directory had when it was entered, read when
    // needed: to open it again, and to guard against links and mounts.
    platform::DirectoryIdentity identity;
    bool identity_read = false;
    bool identity_missing = false;
  };

  // Whether the level's directory holds a descriptor of the path's budget.
  static bool Holds(const Level& level) {
    return level.node->directory.is_open() && !level.node->close_when_free;
  }
  // A level that may have come to Hold, or that no longer does.
  void Opened(std::size_t level);
  void CloseLevel(std::size_t level);
  void ReadItself(PlannedDirectory& node);
  void Lose(Loss loss, platform::OpenResult cause);
  bool Reopen(std::size_t level);
  bool EnsureOpen(std::size_t level);
  bool FreeDescriptor(std::size_t keep);
  void KeepWithinBudget();
  bool IdentityOf(Level& level, platform::DirectoryIdentity& identity);
  bool IsOnPath(const platform::DirectoryIdentity& identity);

  Reader& reader_;
  WalkSettings settings_;
  ReadAheadPlanner planner_;
  std::vector<Level> levels_;
  // The levels that Hold, counted as they change, and the first below the
  // top that may: a path may be thousands of levels deep, and walking it at
  // each step would cost time in proportion to its depth.
  std::size_t held_ = 0;
  std::size_t first_holder_ = 1;
  bool descend_ = false;
  bool unopened_ = false;
  platform::RootProblem top_problem_ = platform::RootProblem::None;
  Loss loss_ = Loss::None;
  platform::OpenResult loss_cause_ = platform::OpenResult::Opened;
};

}  // namespace ferrit::walk
