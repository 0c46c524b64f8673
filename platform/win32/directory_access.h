// The Windows body's view of a Directory: its path text, which ends in a
// separator (the empty text stands for the current directory).
#pragma once

#include <string>

#include "platform/platform.h"

namespace ferrit::platform {

struct DirectoryAccess {
  static const std::string& Text(const Directory& directory) {
    return directory.text_;
  }
  static void Adopt(Directory& directory, std::string text) {
    directory.Close();
    directory.text_ = std::move(text);
    directory.open_ = true;
  }
  static void SetIdentity(const Directory& directory,
                          const DirectoryIdentity& identity) {
    const_cast<Directory&>(directory).identity_ = identity;
  }
  static const Directory::Seen& Seen(const Directory& directory) {
    return directory.seen_;
  }
  static void SetSeen(const Directory& directory, const Directory::Seen& seen) {
    const_cast<Directory&>(directory).seen_ = seen;
  }
};

}  // namespace ferrit::platform
