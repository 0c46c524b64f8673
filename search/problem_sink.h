// What a search could not do and the user must hear of: a root named on the
// command line that is not there, a directory lost for want of descriptors
// or memory, or because another directory took its name before it was
// entered, a file's version unread for want of descriptors or memory. Everything else the file system refuses stays silent, as an
// unreadable directory does.
#pragma once

#include <string_view>

namespace ferrit {

class ProblemSink {
 public:
  virtual ~ProblemSink() = default;
  // A root given on the command line that does not exist or is not a
  // directory; the run goes on with the other roots and its exit code
  // stays what it would be.
  virtual void RootNotSearched(std::string_view root, std::string_view cause) = 0;
  // A directory of the tree that could not be read even after the walk gave
  // back all it holds, or that another directory replaced before it was
  // entered: the result is incomplete, and the run must say so in its exit
  // code.
  virtual void DirectoryLost(std::string_view path, std::string_view cause) = 0;
  // A file whose version could not be read, short of descriptors or memory
  // even after the walk gave back all it holds: its line shows none, and the
  // run must say so as for a directory lost.
  virtual void FileUnread(std::string_view path, std::string_view cause) {
    DirectoryLost(path, cause);
  }
};

}  // namespace ferrit
