// The owner of one open enumeration of the platform: closed when the owner
// goes, also when an exception unwinds through the search.
#pragma once

#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace ferrit {

class FindEnumeration {
 public:
  FindEnumeration() = default;
  // Opens the enumeration of the entries of `directory` (read into
  // `listing`) that match `pattern`, and fills `record` with the first one;
  // the owner is empty when there is none.
  FindEnumeration(const platform::Directory& directory,
                  const platform::Listing& listing, std::string_view pattern,
                  platform::FindRecord& record, const platform::FindOptions& options)
      : handle_(platform::FindFirst(directory, listing, pattern, options, record)) {}
  FindEnumeration(FindEnumeration&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  FindEnumeration& operator=(FindEnumeration&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~FindEnumeration() { Close(); }

  explicit operator bool() const { return handle_ != nullptr; }

  // The next entry into `record`; false, with the enumeration closed, at
  // its end.
  bool Next(platform::FindRecord& record) {
    if (handle_ != nullptr && platform::FindNext(handle_, record)) return true;
    Close();
    return false;
  }

  void Close() {
    if (handle_ != nullptr) platform::FindClose(std::exchange(handle_, nullptr));
  }

 private:
  platform::FindHandle* handle_ = nullptr;
};

}  // namespace ferrit
