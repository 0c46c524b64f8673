#include "walk/read_job.h"

namespace ferrit::walk {

void RunReadJob(ReadJob& job, platform::ReadBuffer& buffer, ReadFor read_for) {
  job.directory.Close();
  job.listing.Clear();
  job.subdirectories.clear();
  platform::OpenResult opened =
      job.parent == nullptr
          ? platform::OpenRootDirectory(job.name, job.directory)
          : platform::OpenSubdirectory(*job.parent, job.name.c_str(), job.expected,
                                       job.match, job.directory);
  platform::ListingResult read = platform::ListingResult::Unreadable;
  if (opened == platform::OpenResult::Opened)
    read = read_for == ReadFor::Ahead
               ? platform::ReadListingAhead(job.directory, job.use, job.plan, job.listing,
                                            buffer)
               : platform::ReadListing(job.directory, job.use, job.listing, buffer);
  if (opened == platform::OpenResult::NoDescriptors) {
    job.outcome = ReadOutcome::NoDescriptors;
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
  } else {
    if (job.use == platform::ListingUse::EntriesAndSubdirectories)
      job.subdirectories.Fill(job.listing);
    job.outcome = ReadOutcome::Read;
  }
  job.read_at = Clock::now();
}

}  // namespace ferrit::walk
