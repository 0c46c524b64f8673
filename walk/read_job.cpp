#include "walk/read_job.h"

#include <algorithm>

#include "version/file_version_record.h"

namespace ferrit::walk {
namespace {

// The version column of every file the listing holds a record of among
// [first, last), read relative to the directory the reader holds open, into
// `versions`, where it may have one (platform::MayHaveVersion). A file
// whose open was short of descriptors or memory is left out: the walk
// reads it itself, and can give back what it holds to do so.
void HoldVersions(ReadJob& job, std::size_t first, std::size_t last, HeldVersions& versions) {
  last = std::min(last, platform::HeldEntryCount(job.listing));
  platform::HeldEntry entry;
  char text[HeldVersions::kTextCapacity];
  for (std::size_t at = first; at < last; ++at) {
    if (!platform::HeldEntryAt(job.listing, at, entry)) continue;
    if (!platform::MayHaveVersion(entry.attributes)) continue;
    platform::OpenResult opened;
    if (!ReadFileVersionText(&job.directory, entry.name, text, sizeof text,
                             job.plan->files.get(), &opened)) {
      if (platform::ShortOfResources(opened)) continue;
      text[0] = '\0';
    }
    versions.Add(static_cast<std::uint32_t>(at), text);
  }
}

}  // namespace

void DescribeEntries(ReadJob& job, std::size_t first, std::size_t last,
                     HeldVersions& versions, bool details) {
  if (details)
    platform::HoldDetails(job.directory, job.plan->enumerations, job.listing, first, last);
  if (job.plan->version_column) HoldVersions(job, first, last, versions);
}

void RunReadJob(ReadJob& job, platform::ReadBuffer& buffer, ReadFor read_for,
                RestReader* rest_reader, bool leave_rest) {
  job.directory.Close();
  job.listing.Clear();
  job.subdirectories.clear();
  job.versions.clear();
  job.versions_held = false;
  job.rest = platform::ListingRest{};
  platform::OpenResult opened =
      job.parent == nullptr
          ? platform::OpenRootDirectory(job.name, job.directory, &job.root_problem)
          : platform::OpenSubdirectory(*job.parent, job.name.c_str(), job.expected,
                                       job.match, job.directory);
  platform::ListingResult read = platform::ListingResult::Unreadable;
  if (opened == platform::OpenResult::Opened && read_for == ReadFor::Ahead) {
    read = platform::ReadListingAhead(job.directory, job.use,
                                      job.plan != nullptr ? &job.plan->enumerations : nullptr,
                                      job.listing, buffer, leave_rest ? &job.rest : nullptr);
  } else if (opened == platform::OpenResult::Opened) {
    platform::ListingRest rest;
    read = platform::ReadListing(job.directory, job.use, job.listing, buffer,
                                 rest_reader != nullptr ? &rest : nullptr);
    if (read == platform::ListingResult::Read && rest.entries > 0)
      rest_reader->ReadRest(job.directory, rest, job.listing);
  }
  job.opened = opened;
  if (platform::ShortOfResources(opened)) {
    job.outcome = ReadOutcome::Scarce;
  } else if (opened == platform::OpenResult::NotListed ||
             read == platform::ListingResult::NotListed) {
    job.directory.Close();
    job.listing.Clear();
    job.outcome = ReadOutcome::NotListed;
  } else if (read != platform::ListingResult::Read) {
    // An unreadable directory contributes nothing, but stays open: it still
    // names itself.
    job.listing.Clear();
    job.outcome = ReadOutcome::Refused;
  } else if (job.rest.entries > 0) {
    job.outcome = ReadOutcome::Read;
  } else {
    if (job.use == platform::ListingUse::EntriesAndSubdirectories)
      job.subdirectories.Fill(job.listing);
    if (read_for == ReadFor::Ahead && job.plan != nullptr && job.plan->version_column &&
        platform::HeldEntryCount(job.listing) < kLeastEntriesToShareVersions) {
      HoldVersions(job, 0, platform::HeldEntryCount(job.listing), job.versions);
      job.versions_held = true;
    }
    job.outcome = ReadOutcome::Read;
  }
  job.read_at = Clock::now();
}

void ReadRestOfJob(ReadJob& job, RestReader& rest_reader) {
  platform::ListingRest rest = job.rest;
  job.rest = platform::ListingRest{};
  rest_reader.ReadRest(job.directory, rest, job.listing);
  if (job.use == platform::ListingUse::EntriesAndSubdirectories)
    job.subdirectories.Fill(job.listing);
}

// A large listing is left after its first block: read whole by one reader,
// it would hold up the walk, which reads it in parts with every reader.
void ReadAhead(ReadJob& job, platform::ReadBuffer& buffer) {
  RunReadJob(job, buffer, ReadFor::Ahead, nullptr, true);
}

// An exception must not leave a reader's thread (std::terminate), and the
// walk's thread has the handler that ends the run.
void KeepFailure(ReadJob& job) {
  job.failure = std::current_exception();
  job.listing.Clear();
  job.subdirectories.clear();
  job.outcome = ReadOutcome::Refused;
  job.read_at = Clock::now();
}

void ReadAheadKeepingFailure(ReadJob& job, platform::ReadBuffer& buffer) {
  try {
    ReadAhead(job, buffer);
  } catch (...) {
    KeepFailure(job);
  }
}

}  // namespace ferrit::walk
