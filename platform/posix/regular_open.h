// Opening a file for reading only when it is a regular file, told by the
// open itself (openat2's OPENAT2_REGULAR, Linux 7.2 on): one call where
// otherwise a place is opened, looked at and opened again.
#pragma once

namespace ferrit::platform::posix {

// Whether this system's openat2 refuses to open what is not a regular file
// (a directory is asked, which such an open refuses and any other opens).
bool RegularOpenWorks();

// `name` of `base` (a directory descriptor, or AT_FDCWD) opened for reading
// when it is a regular file, not through a link that it is, without waiting
// and without becoming a terminal's; -1 for anything else. Only where
// RegularOpenWorks().
int OpenRegular(int base, const char* name);

}  // namespace ferrit::platform::posix
