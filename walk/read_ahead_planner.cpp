#include "walk/read_ahead_planner.h"

#include <algorithm>
#include <utility>

namespace ferrit::walk {
namespace {

using State = PlannedDirectory::State;

// Spares kept for their room beyond the listings ahead, each with the
// room of a small directory.
constexpr std::size_t kSpares = 16;
constexpr std::size_t kSpareNameBytes = 1024;
constexpr std::size_t kSpareEntries = 64;

// What reads abandoned as the walk ends still touch, kept until the last of
// them ends: the jobs, the parents they open from, and the enumerations
// they run.
struct Keepsake {
  std::vector<std::unique_ptr<PlannedDirectory>> directories;
  std::shared_ptr<const ReadPlan> plan;
};

}  // namespace

bool ComesBefore(const PlannedDirectory* a, std::size_t s,
                 const PlannedDirectory* b, std::size_t t) {
  std::uint32_t depth_a = a->depth;
  std::uint32_t depth_b = b->depth;
  // Up to the same depth, then up to the directory where the two part.
  while (a->depth > b->depth) {
    s = a->slot;
    a = a->parent_node;
  }
  while (b->depth > a->depth) {
    t = b->slot;
    b = b->parent_node;
  }
  while (a != b) {
    s = a->slot;
    a = a->parent_node;
    t = b->slot;
    b = b->parent_node;
  }
  if (s != t) return s < t;
  // One lies below the other: the directory comes before its contents.
  return depth_a < depth_b;
}

ReadAheadPlanner::ReadAheadPlanner(Reader& reader, const PlannerBudget& budget,
                                   std::shared_ptr<const ReadPlan> plan)
    : reader_(reader),
      budget_(budget),
      plan_(std::move(plan)),
      descriptor_budget_(budget.listings) {}

// The readers' number may grow during the walk.
std::size_t ReadAheadPlanner::InFlight() const {
  unsigned readers = reader_.Readers();
  if (readers == 0) return 1;
  return std::max(budget_.least_in_flight, budget_.in_flight_per_reader * readers);
}

ReadAheadPlanner::~ReadAheadPlanner() {
  // The search has ended (its match limit, say): what no reader has begun
  // is taken back unread, and nothing waits for a read begun, which may
  // never end (a hung file system).
  ending_ = true;
  // The parts of a listing still examined write to it.
  try {
    reader_.FinishDescribing();
  } catch (...) {
  }
  while (!path_.empty()) Leave(*path_.back());
  TakeCompletions();
  if (out_ > 0) AbandonReadsOut();
  // The search has ended: it keeps no descriptor.
  reader_.CloseRetired(false);
}

void ReadAheadPlanner::AbandonReadsOut() {
  auto keep = std::make_shared<Keepsake>();
  keep->plan = plan_;
  std::size_t abandoned = 0;
  for (const std::unique_ptr<PlannedDirectory>& directory : held_)
    if (directory->out && reader_.Abandon(*directory, keep)) ++abandoned;
  // The others come back now: taken back from the queue, or just read.
  while (out_ > abandoned) {
    reader_.WaitForDone();
    TakeCompletions();
  }
  // Every directory held now is an abandoned read's, or the parent it opens
  // from.
  keep->directories = std::move(held_);
  held_.clear();
}

PlannedDirectory* ReadAheadPlanner::NewDirectory() {
  std::unique_ptr<PlannedDirectory> directory;
  if (spares_.empty()) {
    directory = std::make_unique<PlannedDirectory>();
  } else {
    directory = std::move(spares_.back());
    spares_.pop_back();
  }
  directory->held_at = held_.size();
  held_.push_back(std::move(directory));
  return held_.back().get();
}

std::unique_ptr<PlannedDirectory> ReadAheadPlanner::Release(PlannedDirectory* directory) {
  std::size_t at = directory->held_at;
  std::unique_ptr<PlannedDirectory> released = std::move(held_[at]);
  if (at + 1 < held_.size()) {
    held_[at] = std::move(held_.back());
    held_[at]->held_at = at;
  }
  held_.pop_back();
  return released;
}

void ReadAheadPlanner::Recycle(PlannedDirectory* directory) {
  std::unique_ptr<PlannedDirectory> released = Release(directory);
  if (spares_.size() >= kSpares) return;
  released->Reset();
  released->listing.Clear(kSpareNameBytes, kSpareEntries);
  released->subdirectories.Trim(kSpareNameBytes, kSpareEntries);
  spares_.push_back(std::move(released));
}

void ReadAheadPlanner::ThrowFailure() {
  if (failure_ != nullptr && !ending_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void ReadAheadPlanner::MaybeFree(PlannedDirectory* directory) {
  // Out, its own read is a reader's, directory and all, until handed back.
  if (directory->out && !directory->withdrawn) return;
  if (directory->reads_from == 0 && directory->close_when_free) {
    directory->close_when_free = false;
    reader_.Retire(directory->directory);
  }
  if (directory->dropped && !directory->out && directory->reads_from == 0)
    Recycle(directory);
}

PlannedDirectory* ReadAheadPlanner::Top(std::string_view text,
                                        platform::ListingUse use) {
  PlannedDirectory* top = NewDirectory();
  top->parent_node = nullptr;
  top->ReadJob::parent = nullptr;
  top->name.assign(text);
  top->use = use;
  top->plan = plan_.get();  // each directory below takes its parent's
  top->state = State::Taken;
  path_.push_back(top);
  return top;
}

void ReadAheadPlanner::Prepare(PlannedDirectory& child, PlannedDirectory& parent,
                               std::size_t slot) {
  const Subdirectory& subdirectory = parent.subdirectories[slot];
  child.parent_node = &parent;
  child.slot = static_cast<std::uint32_t>(slot);
  child.depth = parent.depth + 1;
  child.ReadJob::parent = &parent.directory;
  child.name.assign(parent.subdirectories.NameOf(subdirectory),
                    subdirectory.name_length);
  child.expected = {parent.directory.identity().volume, subdirectory.listed_index};
  child.match = platform::SubdirectoryMatch::Listed;
  child.use = platform::ListingUse::EntriesAndSubdirectories;
  child.plan = parent.plan;
}

void ReadAheadPlanner::Entered(PlannedDirectory& directory) {
  if (reader_.ReadsAhead() && Startable(directory)) AddToFrontier(&directory);
  Poll();
}

// Whether `directory`'s next subdirectory lies within the region the walk
// reads ahead in. The frontier is in walk order and the region is a
// subtree the walk is in, so nothing behind the first outside it is inside.
bool ReadAheadPlanner::InRegion(const PlannedDirectory& directory) const {
  if (path_.size() <= budget_.region + 1) return true;
  const PlannedDirectory* top_of_region = path_[path_.size() - 1 - budget_.region];
  for (const PlannedDirectory* at = &directory; at != nullptr; at = at->parent_node)
    if (at->depth <= top_of_region->depth) return at == top_of_region;
  return false;
}

bool ReadAheadPlanner::Startable(const PlannedDirectory& directory) const {
  return directory.next < directory.subdirectories.size() &&
         directory.directory.is_open() && !directory.close_when_free;
}

PlannedDirectory* ReadAheadPlanner::Take(PlannedDirectory& parent, std::size_t slot) {
  TakeCompletions();
  ThrowFailure();
  DropChildrenBefore(parent, slot);
  if (parent.next <= slot) {
    // The walk passes what lies before `slot`: the parent's next
    // subdirectory, and so its place in the frontier, moves.
    bool listed = parent.in_frontier;
    RemoveFromFrontier(&parent);
    parent.next = static_cast<std::uint32_t>(slot + 1);
    if (listed && Startable(parent)) AddToFrontier(&parent);
  }
  PlannedDirectory* child = nullptr;
  if (!parent.children.empty() && parent.children.front()->slot == slot) {
    child = parent.children.front();
    parent.children.erase(parent.children.begin());
  }
  if (child == nullptr) {
    child = NewDirectory();
    Prepare(*child, parent, slot);
    child->state = State::Taken;
    path_.push_back(child);
    Schedule();
    return child;
  }
  if (child->state == State::Out) {
    if (reader_.Withdraw(*child)) {
      // Not begun: the walk reads it now rather than wait for a reader.
      child->withdrawn = true;
      --ahead_;
    } else {
      // While it waits, the reads handed back make room for more.
      while (child->state == State::Out) {
        reader_.WaitForDone();
        TakeCompletions();
        Schedule();
      }
    }
  }
  if (child->state == State::Ready) {
    --ahead_;
    bytes_held_ -= child->bytes();
    child->state = State::Taken;
    // Read a while ago: the walk's own step would find what is there now.
    // Reads below it may still open from its descriptor, so a new one is
    // read in its place.
    if (reader_.Now() - child->read_at > budget_.fresh_for &&
        !reader_.StillNames(*child)) {
      Drop(child);
      child = NewDirectory();
      Prepare(*child, parent, slot);
    }
  } else if (child->state == State::Failed) {
    child->outcome = ReadOutcome::NotRead;
    reader_.Retire(child->directory);
  } else if (child->withdrawn) {
    child->outcome = ReadOutcome::NotRead;
  }
  child->state = State::Taken;
  path_.push_back(child);
  Schedule();
  return child;
}

void ReadAheadPlanner::Leave(PlannedDirectory& directory) {
  if (!path_.empty() && path_.back() == &directory) path_.pop_back();
  Drop(&directory);
  // One level up, the region reaches one level further.
  if (!ending_) Schedule();
}

void ReadAheadPlanner::CloseDirectory(PlannedDirectory& directory) {
  RemoveFromFrontier(&directory);
  directory.close_when_free = true;
  MaybeFree(&directory);
}

void ReadAheadPlanner::Reopened(PlannedDirectory& directory) {
  directory.close_when_free = false;
  if (reader_.ReadsAhead() && Startable(directory)) AddToFrontier(&directory);
}

bool ReadAheadPlanner::GiveBackAhead() {
  bool gave = ahead_ > 0;
  std::size_t held = ahead_;
  for (PlannedDirectory* directory : path_) {
    if (directory->children.empty()) continue;
    // Their reads start again once there is room.
    std::uint32_t first = directory->children.front()->slot;
    for (PlannedDirectory* child : directory->children) Drop(child);
    directory->children.clear();
    RemoveFromFrontier(directory);
    directory->next = std::min(directory->next, first);
    if (reader_.ReadsAhead() && Startable(*directory)) AddToFrontier(directory);
  }
  descriptor_budget_ = held / 2;
  return gave;
}

bool ReadAheadPlanner::WaitForARead() {
  if (out_ == 0) return false;
  reader_.WaitForDone();
  TakeCompletions();
  ThrowFailure();
  return true;
}

void ReadAheadPlanner::Poll() {
  TakeCompletions();
  Schedule();
  ThrowFailure();
}

void ReadAheadPlanner::Drop(PlannedDirectory* directory) {
  for (PlannedDirectory* child : directory->children) Drop(child);
  directory->children.clear();
  RemoveFromFrontier(directory);
  if (directory->state == State::Ready) {
    --ahead_;
    bytes_held_ -= directory->bytes();
  } else if (directory->state == State::Out && !directory->withdrawn) {
    --ahead_;
    if (ending_ && reader_.Withdraw(*directory)) directory->withdrawn = true;
  }
  directory->dropped = true;
  directory->close_when_free = true;
  MaybeFree(directory);
}

void ReadAheadPlanner::DropChildrenBefore(PlannedDirectory& parent, std::size_t slot) {
  auto& children = parent.children;
  std::size_t passed = 0;
  while (passed < children.size() && children[passed]->slot < slot)
    Drop(children[passed++]);
  children.erase(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(passed));
}

void ReadAheadPlanner::Completed(PlannedDirectory& directory) {
  directory.out = false;
  if (directory.failure != nullptr) {
    // Refused here; thrown on once the planner is whole again.
    if (failure_ == nullptr) failure_ = directory.failure;
    directory.failure = nullptr;
  }
  --out_;
  if (PlannedDirectory* parent = directory.parent_node) {
    --parent->reads_from;
    MaybeFree(parent);
  }
  if (directory.withdrawn) {
    directory.withdrawn = false;
    MaybeFree(&directory);
    return;
  }
  if (directory.dropped) {
    MaybeFree(&directory);
    return;
  }
  // A mount's top is entered only after the walk's own check that it is
  // no directory of its path.
  if (directory.outcome == ReadOutcome::Read && !reader_.MountRoot(directory)) {
    directory.state = State::Ready;
    bytes_held_ += directory.bytes();
    if (Startable(directory)) AddToFrontier(&directory);
    return;
  }
  if (directory.outcome == ReadOutcome::Scarce)
    descriptor_budget_ = std::min(descriptor_budget_, ahead_ / 2);
  directory.state = State::Failed;
  reader_.Retire(directory.directory);
  --ahead_;
}

void ReadAheadPlanner::TakeCompletions() {
  if (out_ == 0) return;
  for (ReadJob* job = reader_.TakeDone(); job != nullptr;) {
    ReadJob* next = job->next_done;
    Completed(static_cast<PlannedDirectory&>(*job));
    job = next;
  }
}

bool ReadAheadPlanner::HasRoom() const {
  return out_ < InFlight() &&
         ahead_ < std::min(budget_.listings, descriptor_budget_) &&
         bytes_held_ < budget_.bytes;
}

void ReadAheadPlanner::Schedule() {
  while (!frontier_.empty()) {
    PlannedDirectory& nearest = *frontier_.front();
    if (!Startable(nearest)) {
      RemoveFromFrontier(&nearest);
      continue;
    }
    if (!InRegion(nearest)) break;
    // As many out as the readers take at once: the next waits in the
    // frontier, in walk order, rather than in the readers' queue, in the
    // order it was started.
    if (out_ >= InFlight()) {
      TakeCompletions();
      if (out_ >= InFlight()) break;
    }
    if (!HasRoom() && !MakeRoomFor(nearest)) break;
    // Its next subdirectory stays before everything behind it in the
    // frontier: nothing of the one started is known yet.
    StartChild(nearest, nearest.next++);
    if (!Startable(nearest)) RemoveFromFrontier(&nearest);
  }
}

// The directory ahead that the walk reaches last: below the shallowest
// directory of the walk's path with subdirectories started, the last one
// started, and down through the last ones started below it.
PlannedDirectory* ReadAheadPlanner::Farthest() const {
  for (PlannedDirectory* level : path_) {
    if (level->children.empty()) continue;
    PlannedDirectory* farthest = level->children.back();
    while (!farthest->children.empty()) farthest = farthest->children.back();
    return farthest;
  }
  return nullptr;
}

// Reads are started nearest in walk order first, but a directory becomes
// known only when its parent's read is back: by then the budget may be
// held by directories started earlier and farther ahead, which the walk
// reaches only after it. The farthest gives way to the nearer one, to be
// read again when its turn comes; so what is held ahead is always the
// nearest that is known. False when nothing held lies beyond `nearest`'s
// next subdirectory.
bool ReadAheadPlanner::MakeRoomFor(const PlannedDirectory& nearest) {
  PlannedDirectory* farthest = Farthest();
  if (farthest == nullptr || farthest->state != State::Ready ||
      !ComesBefore(&nearest, nearest.next, farthest->parent_node, farthest->slot))
    return false;
  PlannedDirectory& parent = *farthest->parent_node;
  std::uint32_t slot = farthest->slot;
  parent.children.pop_back();
  Drop(farthest);
  // Its siblings are started in order, and it was the last: the next again.
  parent.next = std::min(parent.next, slot);
  if (Startable(parent)) AddToFrontier(&parent);
  return true;
}

void ReadAheadPlanner::StartChild(PlannedDirectory& parent, std::size_t slot) {
  PlannedDirectory* child = NewDirectory();
  Prepare(*child, parent, slot);
  child->state = State::Out;
  child->out = true;
  parent.children.push_back(child);
  ++parent.reads_from;
  ++ahead_;
  ++out_;
  reader_.Submit(*child);
}

void ReadAheadPlanner::AddToFrontier(PlannedDirectory* directory) {
  if (directory->in_frontier) return;
  auto at = std::lower_bound(
      frontier_.begin(), frontier_.end(), directory,
      [](const PlannedDirectory* held, const PlannedDirectory* added) {
        return ComesBefore(held, held->next, added, added->next);
      });
  frontier_.insert(at, directory);
  directory->in_frontier = true;
}

void ReadAheadPlanner::RemoveFromFrontier(PlannedDirectory* directory) {
  if (!directory->in_frontier) return;
  directory->in_frontier = false;
  frontier_.erase(std::find(frontier_.begin(), frontier_.end(), directory));
}

}  // namespace ferrit::walk
