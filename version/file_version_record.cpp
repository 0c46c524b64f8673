#include "version/file_version_record.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "version/heap_block.h"
#include "version/load_version_block.h"
#include "version/version_resource_reader.h"
#include "version/version_text.h"

namespace ferrit {
namespace {

// Adding 3 and clearing the low two bits rounds up: a text of 7 characters takes 8 bytes, one of 8
// takes 12.
constexpr std::size_t SlotSize(std::size_t text_length) {
  return (text_length + 1 + 3) & ~static_cast<std::size_t>(3);
}

VersionText FileVersionTextOf(const FixedFileInfoView& info) {
  return FormatVersionText(info.file_version_major(), info.file_version_minor(),
                           info.file_version_revision(), info.file_version_build());
}

// A block without a date of its own takes the file's creation time: by the
// name, or else by the path where the system finds the module, or the
// program's own path for no name. Zero when none can be had.
std::uint64_t CreationDateOf(const char* name) {
  std::uint64_t date = 0;
  // A null name fails here and goes on to the program's own path.
  if (ReadFileCreationTime(name, date)) return date;
  std::string path;
  bool found = name == nullptr ? platform::GetOwnProgramPath(path)
                               : platform::FindModuleFile(name, path);
  if (!found || !ReadFileCreationTime(path.c_str(), date)) return 0;
  return date;
}

}  // namespace

FileVersionRecord* ReadFileVersionRecord(const char* name) {
  try {
    // A file without a block is told apart before any exception: most have
    // none, and unwinding costs more than the look.
    VersionBlockBytes found = FindVersionBlock(name);
    if (!found.found) return nullptr;
    VersionResourceReader reader(std::move(found));
    if (reader.block_length() == 0) return nullptr;
    const FixedFileInfoView info = reader.fixed_file_info();

    const VersionText file_text = FileVersionTextOf(info);
    const VersionText product_text = FormatVersionText(
        info.product_version_major(), info.product_version_minor(),
        info.product_version_revision(), info.product_version_build());

    const std::size_t file_slot = SlotSize(file_text.length);
    const std::size_t size =
        sizeof(FileVersionRecord) + file_slot + SlotSize(product_text.length);
    void* memory = platform::HeapAllocate(size);
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, size);
    HeapBlock<FileVersionRecord> record(new (memory) FileVersionRecord{});
    char* texts = static_cast<char*>(memory) + sizeof(FileVersionRecord);

    record->file_version_major = info.file_version_major();
    record->file_version_minor = info.file_version_minor();
    record->file_version_revision = info.file_version_revision();
    record->file_version_build = info.file_version_build();
    record->file_version_text_length = static_cast<std::uint32_t>(file_text.length);
    record->file_version_text = texts;
    record->product_version_major = info.product_version_major();
    record->product_version_minor = info.product_version_minor();
    record->product_version_revision = info.product_version_revision();
    record->product_version_build = info.product_version_build();
    record->product_version_text_length =
        static_cast<std::uint32_t>(product_text.length);
    record->product_version_text = texts + file_slot;
    record->file_flags_mask = info.file_flags_mask();
    record->file_flags = info.file_flags();
    record->file_os = info.file_os();
    record->file_type = info.file_type();
    record->file_subtype = info.file_subtype();

    std::uint64_t date = info.file_date();
    if (date == 0) date = CreationDateOf(name);
    record->file_date_low = static_cast<std::uint32_t>(date);
    record->file_date_high = static_cast<std::uint32_t>(date >> 32);

    std::memcpy(record->file_version_text, file_text.text, file_text.length + 1);
    std::memcpy(record->product_version_text, product_text.text,
                product_text.length + 1);
    record->reserved[0] = 0;
    record->reserved[1] = 0;
    return record.release();
  } catch (const std::exception&) {
    // Every failure of the reader means: no version information.
    return nullptr;
  }
}

bool ReadFileVersionText(const char* name, char* text, std::size_t capacity) {
  // The null directory makes `name` a path.
  return ReadFileVersionText(nullptr, name, text, capacity);
}

bool ReadFileVersionText(const platform::Directory* directory, const char* name,
                         char* text, std::size_t capacity,
                         const platform::FileOpener* opener, platform::OpenResult* opened) {
  if (opened != nullptr) *opened = platform::OpenResult::Opened;
  try {
    VersionBlockBytes found = FindVersionBlock(name, directory, opener, opened);
    if (!found.found) return false;
    VersionResourceReader reader(std::move(found));
    if (reader.block_length() == 0) return false;
    const FixedFileInfoView info = reader.fixed_file_info();
    const VersionText file_text = FileVersionTextOf(info);
    if (file_text.length >= capacity) return false;
    std::memcpy(text, file_text.text, file_text.length + 1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void FreeFileVersionRecord(FileVersionRecord* record) {
  // One release is enough, because both texts lie in the record's own block.
  platform::HeapRelease(record);
}

bool ReadFileCreationTime(const char* name, std::uint64_t& creation_time) {
  // Unlike in ReadFileVersionRecord, null does not mean the running program here; CreationDateOf
  // relies on this failure to look up the path itself.
  if (name == nullptr) return false;
  return platform::GetFileCreationTime(name, creation_time);
}

}  // namespace ferrit
