#include "report/match_reporter.h"

#include <cstdio>
#include <cstring>

#include "report/display_path.h"
#include "report/line_format.h"
#include "version/file_version_record.h"

namespace ferrit {

void MatchReporter::report(const FindEntry& entry) const {
  ClaimMatch(counter);

  PathBuffer shown;
  ComposeDisplayPath(entry, display_mode, search_root, shown);
  const platform::FindRecord& record = entry.find_data;
  static constexpr char kMark[] = {kPathSeparator, '\0'};
  const char* mark = (flags & MarkDirectories) &&
                             (record.attributes & platform::kAttributeDirectory) &&
                             shown.back() != kPathSeparator
                         ? kMark
                         : "";

  if ((flags & Verbose) == 0) {
    // One write of the whole line: the path, the mark and the line feed.
    char line[PathBuffer::kCapacity + 2];
    std::size_t length = shown.size();
    std::memcpy(line, shown.c_str(), length);
    if (*mark != '\0') line[length++] = *mark;
    line[length++] = '\n';
    std::fwrite(line, 1, length, stdout);
    return;
  }

  AttributeText attributes = FormatAttributes(record.attributes);
  EntryTimeText date_time = FormatEntryTime(record.last_write_time);
  VersionText version{""};
  bool with_version = (flags & ShowVersion) != 0;
  if (with_version) {
    if (FileVersionRecord* info = ReadFileVersionRecord(entry.path.c_str())) {
      version = FormatVersionText(info->file_version_major,
                                  info->file_version_minor,
                                  info->file_version_revision,
                                  info->file_version_build);
      FreeFileVersionRecord(info);
    }
  }
  char line[LineCapacity(PathBuffer::kCapacity)];
  std::size_t length = FormatVerboseLine(
      line, sizeof line, date_time.text, with_version ? version.text : nullptr,
      attributes.text, record.size, shown.c_str(), mark);
  std::fwrite(line, 1, length, stdout);
}

}  // namespace ferrit
