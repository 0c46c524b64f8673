#include "version/load_version_block.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "version/elf_section.h"
#include "version/own_version_section.h"
#include "version/pe_version.h"
#include "version/version_info_exception.h"

namespace ferrit {
namespace {

// The parsers' view of a file opened through the platform.
class FileImage final : public ByteSource {
 public:
  explicit FileImage(platform::FileSource& file) : file_(file) {}
  std::uint64_t size() const override { return file_.size(); }
  bool Read(std::uint64_t offset, void* out, std::size_t length) override {
    return file_.Read(offset, out, length);
  }

 private:
  platform::FileSource& file_;
};

// `size` bytes from the process heap, zeroed, or null.
HeapBlock<unsigned char> AllocateBlock(std::uint32_t size) {
  HeapBlock<unsigned char> block(
      static_cast<unsigned char*>(platform::HeapAllocate(size)));
  if (block) std::memset(block.get(), 0, size);
  return block;
}

}  // namespace

bool FindImageVersionBlock(ByteSource& image, ByteRange& block) {
  return FindPeVersionResource(image, block) ||
         FindElfSection(image, kOwnVersionSectionName, block);
}

VersionBlockBytes FindVersionBlock(const char* name,
                                   const platform::Directory* directory,
                                   const platform::FileOpener* opener,
                                   platform::OpenResult* opened) {
  if (opened != nullptr) *opened = platform::OpenResult::Opened;
  std::string own;
  if (name == nullptr) {
    directory = nullptr;
    if (platform::GetOwnProgramPath(own)) name = own.c_str();
  }

  VersionBlockBytes block;
  if constexpr (platform::kHasVersionService) {
    block.size = platform::GetVersionBlockSize(directory, name);
    if (block.size == 0) return {};
    // The service may fill less than it asked room for (Windows reserves
    // extra room in the block); the rest reads as zeros, not as whatever
    // the heap held.
    block.data = AllocateBlock(block.size);
    if (block.data &&
        !platform::GetVersionBlock(directory, name, block.size, block.data.get()))
      return {};
  } else {
    std::unique_ptr<platform::FileOpener> own_opener;
    if (opener == nullptr) opener = (own_opener = std::make_unique<platform::FileOpener>()).get();
    platform::FileSource file;
    FileImage image(file);
    ByteRange found;
    if (name == nullptr || !file.Open(*opener, directory, name, opened) ||
        !FindImageVersionBlock(image, found))
      return {};
    block.size = found.size;
    block.data = AllocateBlock(block.size);
    if (block.data && !file.Read(found.offset, block.data.get(), block.size))
      return {};
  }
  block.found = true;
  return block;
}

VersionBlockBytes LoadVersionBlock(const char* name,
                                   const platform::Directory* directory) {
  VersionBlockBytes block = FindVersionBlock(name, directory);
  if (!block.found) throw version_info_exception();
  return block;
}

}  // namespace ferrit
