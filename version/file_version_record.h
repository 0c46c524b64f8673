// One file's version summary, in one heap block: the fixed part below and
// then the two version texts, each in a slot of its length and terminator
// rounded up to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace ferrit {

struct FileVersionRecord {
  std::uint16_t file_version_major;
  std::uint16_t file_version_minor;
  std::uint16_t file_version_revision;
  std::uint16_t file_version_build;
  std::uint32_t file_version_text_length;
  char* file_version_text;
  std::uint16_t product_version_major;
  std::uint16_t product_version_minor;
  std::uint16_t product_version_revision;
  std::uint16_t product_version_build;
  std::uint32_t product_version_text_length;
  char* product_version_text;
  std::uint32_t file_flags_mask;
  std::uint32_t file_flags;
  std::uint32_t file_os;
  std::uint32_t file_type;
  std::uint32_t file_subtype;
  // A Windows file time, low half first.
  std::uint32_t file_date_low;
  std::uint32_t file_date_high;
  std::uint32_t reserved[2];
};

// The version summary of `name` (null: the running program), or null when
// it has no usable version information. Throws nothing.
FileVersionRecord* ReadFileVersionRecord(const char* name);
void FreeFileVersionRecord(FileVersionRecord* record);

// The record's file version text of `name` alone, into `text` (of
// `capacity` bytes); false when it has no usable version information or the
// text does not fit. Reads no date: a verbose line's version column shows
// only this text, and the creation time a record may need is a look-up per
// file. Throws nothing.
bool ReadFileVersionText(const char* name, char* text, std::size_t capacity);
// The same for the file `name` of the open `directory` (a path when that is
// null), read relative to it; where the file itself is read, `opener` opens
// it (null: one made for this file alone), and `opened`, where given, tells
// whether its open was short of descriptors or memory: then its version is
// not known, rather than known to be none.
bool ReadFileVersionText(const platform::Directory* directory, const char* name,
                         char* text, std::size_t capacity,
                         const platform::FileOpener* opener = nullptr,
                         platform::OpenResult* opened = nullptr);

// The creation time of `name` (UTC file time) into `creation_time`; false,
// leaving it untouched, when the file cannot be opened or the platform keeps
// no such time.
bool ReadFileCreationTime(const char* name, std::uint64_t& creation_time);

}  // namespace ferrit
