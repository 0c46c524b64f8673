// A reader for tests of the planner: jobs submitted wait until the test
// hands them back, in the order it chooses, with the subdirectories it
// chooses. No thread, no sleep: the walk's wait for a job in flight hands
// back the oldest one, as the first reader to finish would. The clock moves
// only when the test moves it, and the test says which listings are stale
// and which directories are tops of mounts.
#pragma once

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "walk/reader.h"

namespace ferrit::test {

class ScriptedReader final : public walk::Reader {
 public:
  // Every directory read is opened on `directory` (a real one, so that it
  // counts as open); a job named N lists the subdirectories `tree[N]`.
  ScriptedReader(std::string directory, std::map<std::string, std::vector<std::string>> tree)
      : directory_(std::move(directory)), tree_(std::move(tree)) {}

  void Submit(walk::ReadJob& job) override {
    pending_.push_back(&job);
    submitted.push_back(job.name);
  }
  bool Withdraw(walk::ReadJob& job) override {
    auto at = std::find(pending_.begin(), pending_.end(), &job);
    if (at == pending_.end() || begun_ == &job) return false;
    pending_.erase(at);
    HandBack(job);
    return true;
  }
  bool Abandon(walk::ReadJob& job, std::shared_ptr<void> keep) override {
    auto at = std::find(pending_.begin(), pending_.end(), &job);
    if (at == pending_.end() || begun_ != &job) return false;
    pending_.erase(at);
    begun_ = nullptr;
    abandoned.push_back(job.name);
    abandoned_jobs_.push_back({&job, std::move(keep)});
    return true;
  }
  void ReadNow(walk::ReadJob& job) override {
    read_by_the_walk.push_back(job.name);
    Fill(job, walk::ReadOutcome::Read);
  }
  walk::ReadJob* TakeDone() override {
    walk::ReadJob* done = done_;
    done_ = nullptr;
    return done;
  }
  void WaitForDone() override {
    if (done_ != nullptr || pending_.empty()) return;
    waited_for.push_back(pending_.front()->name);
    Complete(pending_.front()->name);
  }
  bool ReadsAhead() const override { return true; }
  unsigned Readers() const override { return readers; }
  void Retire(platform::Directory& directory) override { directory.Close(); }
  void CloseRetired(bool) override {}
  walk::Clock::time_point Now() const override { return now; }
  bool StillNames(const walk::ReadJob& job) const override {
    return stale.count(job.name) == 0;
  }
  bool MountRoot(const walk::ReadJob& job) const override {
    return mount_roots.count(job.name) != 0;
  }

  // Hands back the pending job named `name`, read with `outcome`; false
  // when there is none.
  bool Complete(const std::string& name,
                walk::ReadOutcome outcome = walk::ReadOutcome::Read) {
    for (auto at = pending_.begin(); at != pending_.end(); ++at) {
      if ((*at)->name != name) continue;
      walk::ReadJob& job = **at;
      pending_.erase(at);
      Fill(job, outcome);
      if (auto failure = failures.find(name); failure != failures.end())
        job.failure = failure->second;
      HandBack(job);
      return true;
    }
    return false;
  }
  // A reader has begun the pending job: it can no longer be withdrawn.
  void Begin(const std::string& name) {
    for (walk::ReadJob* job : pending_)
      if (job->name == name) begun_ = job;
  }
  // The abandoned reads end: each job is written as a read would, and what
  // it was given to keep is let go.
  void EndAbandoned() {
    for (AbandonedJob& abandoned_job : abandoned_jobs_) {
      Fill(*abandoned_job.job, walk::ReadOutcome::Read);
      abandoned_job.keep.reset();
    }
    abandoned_jobs_.clear();
  }
  std::vector<std::string> Pending() const {
    std::vector<std::string> names;
    for (const walk::ReadJob* job : pending_) names.push_back(job->name);
    return names;
  }

  unsigned readers = 8;
  walk::Clock::time_point now{};
  std::set<std::string> stale;                         // listings whose names lead elsewhere now
  std::set<std::string> mount_roots;                   // directories read that are tops of mounts
  std::map<std::string, std::exception_ptr> failures;  // what Complete's read threw
  std::vector<std::string> submitted;                  // in the order submitted
  std::vector<std::string> read_by_the_walk;           // ReadNow, in order
  std::vector<std::string> waited_for;                 // handed back by WaitForDone
  std::vector<std::string> abandoned;                  // in the order abandoned

 private:
  struct AbandonedJob {
    walk::ReadJob* job;
    std::shared_ptr<void> keep;
  };

  void Fill(walk::ReadJob& job, walk::ReadOutcome outcome) {
    job.outcome = outcome;
    job.opened = outcome == walk::ReadOutcome::Scarce ? platform::OpenResult::NoDescriptors
                                                      : platform::OpenResult::Opened;
    job.directory.Close();
    job.subdirectories.clear();
    if (outcome == walk::ReadOutcome::Read || outcome == walk::ReadOutcome::Refused)
      platform::OpenRootDirectory(directory_, job.directory);
    if (outcome == walk::ReadOutcome::Read)
      for (const std::string& child : tree_[job.name]) job.subdirectories.Add(child);
    job.read_at = now;
  }
  void HandBack(walk::ReadJob& job) {
    job.next_done = done_;
    done_ = &job;
  }

  std::string directory_;
  std::map<std::string, std::vector<std::string>> tree_;
  std::vector<walk::ReadJob*> pending_;
  std::vector<AbandonedJob> abandoned_jobs_;
  walk::ReadJob* begun_ = nullptr;
  walk::ReadJob* done_ = nullptr;
};

}  // namespace ferrit::test
