#include "version/version_block.h"

#include <algorithm>

#include "version/version_info_exception.h"

namespace ferrit {
namespace {

// Every node starts with wLength, wValueLength and wType.
constexpr std::size_t kNodeHeaderSize = 6;

constexpr std::size_t RoundUp4(std::size_t offset) {
  return (offset + 3) & ~static_cast<std::size_t>(3);
}

// Whether the node of `length` bytes at `node` has `key` as its key. The key
// and its terminator must lie inside the node.
template <std::size_t N>
bool HasKey(const unsigned char* node, std::size_t length,
            const char16_t (&key)[N]) {
  if (kNodeHeaderSize + 2 * N > length) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (ReadLittle16(node + kNodeHeaderSize + 2 * i) != key[i]) return false;
  return true;
}

}  // namespace

VersionBlockParts LocateVersionBlockParts(const unsigned char* block,
                                          std::size_t size) {
  if (size < 2) throw version_info_exception();
  VersionBlockParts parts;
  parts.root_length = ReadLittle16(block);
  if (parts.root_length == 0) return parts;

  // The root's own length bounds everything below; a block cut shorter than
  // that bounds it further.
  const std::size_t root_end = std::min<std::size_t>(parts.root_length, size);

  std::size_t key_end = kNodeHeaderSize;
  while (key_end + 2 <= root_end && ReadLittle16(block + key_end) != 0)
    key_end += 2;
  if (key_end + 2 > root_end) throw version_info_exception();

  // Without all 52 bytes of fixed information there is nothing to report,
  // so a root that cannot hold them fails the reader.
  const std::size_t fixed = RoundUp4(key_end + 2);
  if (fixed > root_end || root_end - fixed < kFixedFileInfoSize)
    throw version_info_exception();
  parts.root_key = kNodeHeaderSize;
  parts.fixed_file_info = fixed;
  parts.first_child = RoundUp4(fixed + kFixedFileInfoSize);

  // The children are not needed for the version column, so a broken child
  // only ends the walk. A length below the header size would never move the
  // cursor forward (0 would loop for ever).
  const std::size_t walk_end = std::min(RoundUp4(parts.root_length), size);
  std::size_t cursor = parts.first_child;
  while (cursor < walk_end) {
    if (cursor >= root_end || root_end - cursor < kNodeHeaderSize) break;
    const std::size_t length = ReadLittle16(block + cursor);
    if (length < kNodeHeaderSize || length > root_end - cursor) break;
    const unsigned char* node = block + cursor;
    if (HasKey(node, length, u"StringFileInfo"))
      parts.string_file_info = cursor;
    else if (HasKey(node, length, u"VarFileInfo"))
      parts.var_file_info = cursor;
    else
      break;
    cursor = RoundUp4(cursor + length);
  }
  return parts;
}

}  // namespace ferrit
