#include "walk/tree_walk.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace ferrit::walk {
namespace {

// Room kept by a listing whose entries have been searched: that of a small
// directory. Only so many levels of the path keep it: a path can be
// thousands of levels deep, and each level would hold its room until the
// walk comes back.
constexpr std::size_t kDoneNameBytes = 1024;
constexpr std::size_t kDoneEntries = 64;
constexpr std::size_t kLevelsKeepingRoom = 256;

}  // namespace

WalkSettings DefaultWalkSettings() {
  WalkSettings settings;
  std::size_t limit = platform::DescriptorLimit();
  if (limit == SIZE_MAX) {
    // Nothing to spare: directories hold no descriptor that runs out.
    settings.path_descriptors = SIZE_MAX;
    return settings;
  }
  // A quarter of the descriptors for reading ahead and one for the path;
  // the rest for the standard streams, the version column's reads and
  // whatever the caller holds.
  settings.read_ahead.listings = std::min(settings.read_ahead.listings, limit / 4);
  settings.path_descriptors = std::clamp<std::size_t>(limit / 4, 2, 64);
  return settings;
}

TreeWalk::TreeWalk(Reader& reader, const WalkSettings& settings, ReadPlan plan)
    : reader_(reader),
      settings_(settings),
      planner_(reader, settings.read_ahead,
               std::make_shared<const ReadPlan>(std::move(plan))) {}

void TreeWalk::Start(std::string_view text, bool descend) {
  descend_ = descend;
  loss_ = Loss::None;
  PlannedDirectory* top = planner_.Top(
      text, descend ? platform::ListingUse::EntriesAndSubdirectories
                    : platform::ListingUse::Entries);
  Level level_of_top;
  level_of_top.node = top;
  levels_.push_back(level_of_top);
  ReadItself(*top);
  top_problem_ = top->root_problem;
  Level& level = levels_.back();
  level.identity = top->directory.identity();
  level.identity_read = level.identity != platform::DirectoryIdentity{};
  held_ = Holds(level);
  if (descend) planner_.Entered(*top);
}

void TreeWalk::DoneWithEntries() {
  reader_.FinishDescribing();
  bool keep = levels_.size() <= kLevelsKeepingRoom;
  levels_.back().node->listing.Clear(keep ? kDoneNameBytes : 0, keep ? kDoneEntries : 0);
}

const char* TreeWalk::NextSubdirectory() {
  Level& level = levels_.back();
  const SubdirectoryList& subdirectories = level.node->subdirectories;
  if (!descend_ || level.cursor >= subdirectories.size()) return nullptr;
  return subdirectories.NameOf(subdirectories[level.cursor++]);
}

bool TreeWalk::Enter() {
  unopened_ = false;
  loss_ = Loss::None;
  std::size_t at = levels_.size() - 1;
  PlannedDirectory& parent = *levels_[at].node;
  std::size_t slot = levels_[at].cursor - 1;
  if (!EnsureOpen(at)) {
    // The path to it has changed: nothing more below it can be reached.
    levels_[at].cursor = static_cast<std::uint32_t>(parent.subdirectories.size());
    return false;
  }
  bool link = parent.subdirectories[slot].link;
  PlannedDirectory* child = planner_.Take(parent, slot);
  if (child->outcome == ReadOutcome::NotRead)
    ReadItself(*child);
  else
    reader_.DescribeListing(*child);  // what a large listing read ahead left
  Level level;
  level.node = child;
  bool entered = child->directory.is_open();
  unopened_ = !entered;
  if (child->outcome == ReadOutcome::NotListed) Lose(Loss::Opened, platform::OpenResult::NotListed);
  if (entered && (link || child->directory.mount_root())) {
    // A link or a mount may lead back up the walk's own path: such a
    // directory is not entered again, nor one whose identity cannot be
    // told, so that a loop ends at once.
    entered = platform::ReadDirectoryIdentity(child->directory, level.identity) &&
              !IsOnPath(level.identity);
    level.identity_read = true;
  }
  if (!entered) {
    reader_.FinishDescribing();  // its parts write to its listing
    planner_.Leave(*child);
    return false;
  }
  if (!level.identity_read) {
    level.identity = child->directory.identity();
    level.identity_read = level.identity != platform::DirectoryIdentity{};
  }
  // The parent's descriptor is not needed once its last subdirectory is
  // entered; a deep chain of single directories so holds one or two. Where
  // its identity is not known yet (Windows, which holds no descriptor for
  // it), closing would cost reading it now, for every directory.
  if (levels_[at].cursor >= parent.subdirectories.size() && levels_[at].identity_read)
    CloseLevel(at);
  levels_.push_back(level);
  Opened(levels_.size() - 1);
  planner_.Entered(*child);
  KeepWithinBudget();
  return true;
}

void TreeWalk::Leave() {
  PlannedDirectory* node = levels_.back().node;
  held_ -= Holds(levels_.back());
  levels_.pop_back();
  first_holder_ = std::min(first_holder_, std::max<std::size_t>(levels_.size(), 1));
  planner_.Leave(*node);
}

// Reads the directory no one read ahead. Short of descriptors, it gives
// back first what is held ahead, then descriptors of its path other than
// the parent's, then waits for reads out to give theirs back; only with
// none of these left is the directory given up, and lost.
void TreeWalk::ReadItself(PlannedDirectory& node) {
  for (;;) {
    reader_.ReadNow(node);
    if (node.outcome == ReadOutcome::Read) {
      // What its lines will show is examined now, shared with idle readers
      // where it is large, rather than entry by entry as they are written.
      reader_.DescribeListing(node);
      return;
    }
    if (node.outcome != ReadOutcome::Scarce) return;
    if (GiveBackDescriptors()) continue;
    node.outcome = ReadOutcome::Refused;
    Lose(Loss::Opened, node.opened);
    return;
  }
}

bool TreeWalk::GiveBackDescriptors() {
  reader_.CloseRetired(true);
  return planner_.GiveBackAhead() || FreeDescriptor(levels_.size() - 1) ||
         planner_.WaitForARead();
}

void TreeWalk::Lose(Loss loss, platform::OpenResult cause) {
  loss_ = loss;
  loss_cause_ = cause;
}

std::string_view TreeWalk::LossCause() const {
  if (loss_cause_ == platform::OpenResult::NotListed)
    return "another directory took its place while the tree was searched";
  return platform::DescribeShortage(loss_cause_);
}

bool TreeWalk::EnsureOpen(std::size_t level) {
  PlannedDirectory& node = *levels_[level].node;
  if (node.directory.is_open()) {
    if (node.close_when_free) {
      planner_.Reopened(node);
      Opened(level);
    }
    return true;
  }
  return Reopen(level);
}

// Opens a directory of the path again: from the deepest one above it that
// is still open, one component at a time, each the very directory it was
// (its device and inode); the top through its text, checked the same way.
bool TreeWalk::Reopen(std::size_t level) {
  std::size_t from = level;
  while (from > 0 && !levels_[from - 1].node->directory.is_open()) --from;
  for (std::size_t at = from; at <= level; ++at) {
    Level& step = levels_[at];
    PlannedDirectory& node = *step.node;
    if (!step.identity_read) return false;
    for (;;) {
      platform::OpenResult result;
      if (at == 0) {
        result = platform::OpenRootDirectory(node.name, node.directory);
        // Read, not just taken: Windows learns a top's identity only when
        // asked.
        platform::DirectoryIdentity now;
        if (result == platform::OpenResult::Opened &&
            !(platform::ReadDirectoryIdentity(node.directory, now) && now == step.identity)) {
          node.directory.Close();
          result = platform::OpenResult::Refused;
        }
      } else {
        result = platform::OpenSubdirectory(
            levels_[at - 1].node->directory, node.name.c_str(), step.identity,
            platform::SubdirectoryMatch::Exactly, node.directory);
      }
      if (result == platform::OpenResult::Opened) break;
      if (result == platform::OpenResult::Refused) return false;
      reader_.CloseRetired(true);
      bool freed = planner_.GiveBackAhead() ||
                   (at > 0 && FreeDescriptor(at - 1)) || planner_.WaitForARead();
      if (!freed) {
        Lose(Loss::Remaining, result);
        return false;
      }
    }
    planner_.Reopened(node);
    Opened(at);
  }
  return true;
}

// Gives up the descriptor of the directory of the path nearest its top,
// other than `keep` and the one the walk is in; false when there is none.
bool TreeWalk::FreeDescriptor(std::size_t keep) {
  std::size_t current = levels_.size() - 1;
  auto closes = [&](std::size_t at) {
    if (at == keep || at == current || !Holds(levels_[at])) return false;
    CloseLevel(at);
    return true;
  };
  // The levels above the first that holds are passed once, not at every
  // call.
  while (first_holder_ < levels_.size() && !Holds(levels_[first_holder_]))
    ++first_holder_;
  for (std::size_t at = first_holder_; at < levels_.size(); ++at)
    if (closes(at)) return true;
  // The top last: opening it again goes through its text.
  return closes(0);
}

void TreeWalk::Opened(std::size_t level) {
  held_ += Holds(levels_[level]);
  if (level > 0) first_holder_ = std::min(first_holder_, level);
}

void TreeWalk::CloseLevel(std::size_t level) {
  // Where an identity is read only when needed (Windows), it is read now,
  // while it still can be: a link met deeper down must be told from every
  // directory of the path, this one too.
  platform::DirectoryIdentity identity;
  IdentityOf(levels_[level], identity);
  held_ -= Holds(levels_[level]);
  planner_.CloseDirectory(*levels_[level].node);
}

void TreeWalk::KeepWithinBudget() {
  while (held_ > settings_.path_descriptors && FreeDescriptor(levels_.size() - 1)) {
  }
}

bool TreeWalk::IdentityOf(Level& level, platform::DirectoryIdentity& identity) {
  if (!level.identity_read && !level.identity_missing) {
    level.identity_read =
        platform::ReadDirectoryIdentity(level.node->directory, level.identity);
    level.identity_missing = !level.identity_read;
  }
  identity = level.identity;
  return level.identity_read;
}

bool TreeWalk::IsOnPath(const platform::DirectoryIdentity& identity) {
  for (Level& level : levels_) {
    platform::DirectoryIdentity known;
    if (IdentityOf(level, known) && known == identity) return true;
  }
  return false;
}

}  // namespace ferrit::walk
