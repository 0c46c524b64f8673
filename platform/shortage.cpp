// The words for what an open was short of, the C library's own on both
// targets (Windows, which opens a directory by keeping its path, never
// lacks them).
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace ferrit::platform {

std::string_view DescribeShortage(OpenResult result) {
  switch (result) {
    case OpenResult::NoDescriptors: return std::strerror(EMFILE);
    case OpenResult::NoSystemDescriptors: return std::strerror(ENFILE);
    case OpenResult::NoMemory: return std::strerror(ENOMEM);
    case OpenResult::Opened:
    case OpenResult::Refused:
    case OpenResult::NotListed: break;
  }
  return {};
}

}  // namespace ferrit::platform
