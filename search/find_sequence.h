// The entries of one directory that match one pattern, walked through
// positions that share the open enumeration handle.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "search/path_buffer.h"

namespace ferrit {

using FindFlags = std::uint32_t;
inline constexpr FindFlags FindDots = 0x08;         // "." and ".."
inline constexpr FindFlags FindDirectories = 0x10;  // every other directory
inline constexpr FindFlags FindFiles = 0x20;        // everything else

// One step of a walk: the entry's record and its full path.
struct FindEntry {
  platform::FindRecord find_data;
  PathBuffer path;
};

// One open enumeration handle with a reference count: the last release
// closes the handle, also when an exception unwinds through the walk.
class SharedFindHandle {
 public:
  static SharedFindHandle* Adopt(platform::FindHandle* handle) {
    return new SharedFindHandle(handle);
  }
  void Acquire() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }
  platform::FindHandle* get() const { return handle_; }

 private:
  explicit SharedFindHandle(platform::FindHandle* handle) : handle_(handle) {}
  ~SharedFindHandle() { platform::FindClose(handle_); }
  SharedFindHandle(const SharedFindHandle&) = delete;
  SharedFindHandle& operator=(const SharedFindHandle&) = delete;

  platform::FindHandle* handle_;
  unsigned references_ = 1;
};

class FindSequence {
 public:
  // Nothing is opened until the walk begins. `options` say whether the
  // records' times, sizes and full attributes will be read and what the
  // caller does next; the scope follows from `kinds`.
  FindSequence(std::string_view directory, std::string_view pattern,
               FindFlags kinds, platform::FindOptions options = {});

  class Position {
   public:
    // Not defaulted: `Position()` would then clear the whole entry, path
    // buffer included, for every end() of every walk.
    Position() {}
    Position(const Position& other);
    Position& operator=(const Position& other);
    ~Position() { Reset(); }

    const FindEntry& operator*() const { return entry_; }
    const FindEntry* operator->() const { return &entry_; }
    Position& operator++();
    bool operator==(const Position& other) const;

   private:
    friend class FindSequence;
    void Reset();
    // Moves on from the current record to the next wanted one whose path
    // fits; becomes the end when there is none.
    void SkipUnwanted(bool have_record);

    const FindSequence* sequence_ = nullptr;
    SharedFindHandle* handle_ = nullptr;
    FindEntry entry_;
  };

  Position begin() const;
  Position end() const { return Position(); }

  const PathBuffer& search_path() const { return search_path_; }
  const PathBuffer& entry_directory() const { return entry_directory_; }
  FindFlags kinds() const { return kinds_; }

 private:
  bool Wanted(const platform::FindRecord& record) const;

  PathBuffer search_path_;
  PathBuffer entry_directory_;
  FindFlags kinds_;
  platform::FindOptions options_;
  // False when a path did not fit its buffer: the sequence is then empty.
  bool usable_ = false;
};

}  // namespace ferrit
