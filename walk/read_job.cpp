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
  job.opened = opened;
  if (platform::ShortOfResources(opened)) {
    job.outcome = ReadOutcome::Scarce;
  } else if (opened != platform::OpenResult::Opened ||
             !(read_for == ReadFor::Ahead
                   ? platform::ReadListingAhead(job.directory, job.use, job.plan,
                                                job.listing, buffer)
                   : platform::ReadListing(job.directory, job.use, job.listing,
                                           buffer))) {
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
