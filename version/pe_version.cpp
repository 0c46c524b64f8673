#include "version/pe_version.h"

#include <algorithm>
#include <cstring>

namespace ferrit {
namespace {

constexpr std::uint32_t kVersionResourceType = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::size_t kSectionHeaderSize = 40;
// The Windows loader refuses images with more sections than this.
constexpr std::uint32_t kMaxSections = 96;

std::uint32_t Little32(const unsigned char* at) {
  return static_cast<std::uint32_t>(LoadUnsigned(at, 4));
}
std::uint16_t Little16(const unsigned char* at) {
  return static_cast<std::uint16_t>(LoadUnsigned(at, 2));
}

class PeImage {
 public:
  explicit PeImage(ByteSource& source) : source_(source) {}

  bool ReadHeaders(std::uint32_t& resource_rva) {
    unsigned char dos[64];
    if (!source_.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
      return false;
    const std::uint64_t nt = Little32(dos + 0x3C);
    unsigned char file_header[24];
    if (!source_.Read(nt, file_header, sizeof file_header) ||
        std::memcmp(file_header, "PE\0\0", 4) != 0)
      return false;
    section_count_ = std::min<std::uint32_t>(Little16(file_header + 6), kMaxSections);
    const std::uint32_t optional_size = Little16(file_header + 20);
    const std::uint64_t optional = nt + sizeof file_header;
    section_table_ = optional + optional_size;

    // The data directories follow the fields that differ between PE32 and
    // PE32+; the resource table is the third of them.
    unsigned char magic[2];
    if (!source_.Read(optional, magic, sizeof magic)) return false;
    std::uint32_t directories;
    switch (Little16(magic)) {
      case 0x10B: directories = 96; break;
      case 0x20B: directories = 112; break;
      default: return false;
    }
    constexpr std::uint32_t kResourceEntry = 2;
    if (optional_size < directories + (kResourceEntry + 1) * 8) return false;
    unsigned char count[4];
    unsigned char entry[8];
    if (!source_.Read(optional + directories - 4, count, sizeof count) ||
        Little32(count) <= kResourceEntry ||
        !source_.Read(optional + directories + kResourceEntry * 8, entry,
                      sizeof entry))
      return false;
    resource_rva = Little32(entry);
    return resource_rva != 0;
  }

  // The file offset of `length` bytes at `rva`, which must lie inside the
  // file data of one section.
  bool FileOffsetOf(std::uint64_t rva, std::uint64_t length,
                    std::uint64_t& offset) {
    for (std::uint32_t i = 0; i < section_count_; ++i) {
      unsigned char header[kSectionHeaderSize];
      if (!source_.Read(section_table_ + i * kSectionHeaderSize, header,
                        sizeof header))
        return false;
      const std::uint64_t virtual_size = Little32(header + 8);
      const std::uint64_t address = Little32(header + 12);
      const std::uint64_t raw_size = Little32(header + 16);
      const std::uint64_t raw_offset = Little32(header + 20);
      // Bytes past the virtual size are not part of the loaded section.
      const std::uint64_t extent =
          virtual_size == 0 ? raw_size : std::min(virtual_size, raw_size);
      if (rva < address || rva - address >= extent) continue;
      if (length > extent - (rva - address)) return false;
      offset = raw_offset + (rva - address);
      return source_.Holds(offset, length);
    }
    return false;
  }

  bool Read(std::uint64_t rva, void* out, std::size_t length) {
    std::uint64_t offset;
    return FileOffsetOf(rva, length, offset) && source_.Read(offset, out, length);
  }

  ByteSource& source() { return source_; }

 private:
  ByteSource& source_;
  std::uint32_t section_count_ = 0;
  std::uint64_t section_table_ = 0;
};

struct DirectoryEntry {
  std::uint32_t name;
  std::uint32_t target;
};

// The entries of one resource directory: the named ones first, then the
// numbered ones, all of them inside one section.
class ResourceDirectory {
 public:
  bool Open(PeImage& image, std::uint64_t rva) {
    unsigned char header[16];
    if (!image.Read(rva, header, sizeof header)) return false;
    named_ = Little16(header + 12);
    count_ = named_ + Little16(header + 14);
    source_ = &image.source();
    return image.FileOffsetOf(rva + sizeof header, count_ * 8ULL, entries_);
  }
  std::uint32_t named() const { return named_; }
  std::uint32_t count() const { return count_; }
  bool Entry(std::uint32_t index, DirectoryEntry& entry) const {
    unsigned char raw[8];
    if (index >= count_ || !source_->Read(entries_ + index * 8ULL, raw, sizeof raw))
      return false;
    entry = {Little32(raw), Little32(raw + 4)};
    return true;
  }

 private:
  ByteSource* source_ = nullptr;
  std::uint64_t entries_ = 0;
  std::uint32_t named_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace

bool FindPeVersionResource(ByteSource& source, ByteRange& resource) {
  PeImage image(source);
  std::uint32_t root_rva;
  if (!image.ReadHeaders(root_rva)) return false;
  // Offsets inside the resource tree count from its root.
  const std::uint64_t root = root_rva;

  // Level 1, the types, looked up among the numbered entries (a type
  // named by text has the high bit set, so it never equals a number).
  ResourceDirectory types;
  if (!types.Open(image, root)) return false;
  DirectoryEntry entry{};
  bool found = false;
  for (std::uint32_t i = types.named(); i < types.count() && !found; ++i) {
    if (!types.Entry(i, entry)) return false;
    found = entry.name == kVersionResourceType;
  }
  if (!found || (entry.target & kSubdirectoryFlag) == 0) return false;

  // Level 2, the names, and level 3, the languages: the first of each.
  ResourceDirectory names;
  if (!names.Open(image, root + (entry.target & ~kSubdirectoryFlag)) ||
      !names.Entry(0, entry) || (entry.target & kSubdirectoryFlag) == 0)
    return false;
  ResourceDirectory languages;
  if (!languages.Open(image, root + (entry.target & ~kSubdirectoryFlag)) ||
      !languages.Entry(0, entry) || (entry.target & kSubdirectoryFlag) != 0)
    return false;

  // The data entry gives the resource's address (an RVA, unlike the
  // offsets above) and size.
  unsigned char data[16];
  if (!image.Read(root + entry.target, data, sizeof data)) return false;
  const std::uint32_t size =
      std::min<std::uint32_t>(Little32(data + 4), kMaxVersionBlockSize);
  if (size == 0) return false;
  std::uint64_t offset;
  if (!image.FileOffsetOf(Little32(data), size, offset)) return false;
  resource = {offset, size};
  return true;
}

}  // namespace ferrit
