// A regular file opened for the parsers of executable formats.
#pragma once

#include <cstdint>

#include "platform/posix/byte_source.h"

namespace ferrit::platform {

class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens `name` for reading when it is a regular file. FIFOs, devices and
  // sockets are never opened: reading them could block or have effects.
  bool Open(const char* name);

  std::uint64_t size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t length) override;

 private:
  bool FillPage(std::uint64_t page_offset);

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  // The parsers read many small fields close together; one cached page
  // spares a system call for each.
  static constexpr std::size_t kPageSize = 4096;
  unsigned char page_[kPageSize];
  std::uint64_t page_offset_ = 0;
  std::size_t page_length_ = 0;
  bool page_valid_ = false;
};

}  // namespace ferrit::platform
