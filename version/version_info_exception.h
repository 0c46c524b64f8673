// The one failure of the version reader: the file has no version block that
// can be read. It never leaves ReadFileVersionRecord, which turns it into
// the absence of a record.
#pragma once

#include <exception>

namespace ferrit {

class version_info_exception : public std::exception {};

}  // namespace ferrit
