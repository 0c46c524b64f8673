// Temporary fixture trees with fixed names, sizes and last-write times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrit::test {

// 2005-12-31 23:59:59 UTC as a Windows file time.
inline constexpr std::uint64_t kFixedFileTime = 127805471990000000ULL;

// The native separator of the platform the tests run on.
char NativeSeparator();

// A fresh directory under the system's temporary folder, removed with all
// its contents when the object goes.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The full path of `relative` (written with '/') in native form; the
  // tree's own path for an empty text.
  std::string Path(std::string_view relative = "") const;

  // Creates a file of `size` bytes (or with `content`), and a directory;
  // parents are created as needed; times are set to kFixedFileTime.
  void File(std::string_view relative, std::size_t size = 0);
  void FileWithContent(std::string_view relative, std::string_view content);
  void Dir(std::string_view relative);

 private:
  std::string root_;
};

// Makes `link` a symbolic link to the directory `target` (both full paths);
// false when it cannot be made. Under Wine, whose own call makes none, it
// is made on the Unix side, where Wine shows it as a linked directory.
bool DirectoryLink(const std::string& target, const std::string& link);
// Removes such a link, before its tree goes: the C++ library of the Windows
// build takes it for a directory, and would remove its target's contents.
void RemoveDirectoryLink(const std::string& link);

// Sets the last-write time of a file or directory (Windows file time).
void SetLastWriteTime(const std::string& path, std::uint64_t file_time);

}  // namespace ferrit::test
