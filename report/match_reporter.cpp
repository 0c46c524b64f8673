#include "report/match_reporter.h"

#include <cstring>

#include "report/display_path.h"
#include "report/line_format.h"
#include "version/file_version_record.h"

namespace ferrit {

void MatchReporter::Report(const FindEntry& entry, const char* search_root) {
  ClaimMatch(counter_);

  PathBuffer shown;
  ComposeDisplayPath(entry, display_mode_, search_root,
                     current_directory_.c_str(), shown);
  const platform::FindRecord& record = entry.find_data;
  static constexpr char kMark[] = {kPathSeparator, '\0'};
  const char* mark = (flags_ & MarkDirectories) &&
                             (record.attributes & platform::kAttributeDirectory) &&
                             shown.back() != kPathSeparator
                         ? kMark
                         : "";

  if ((flags_ & Verbose) == 0) {
    // One write of the whole line: the path, the mark and the line feed.
    char line[PathBuffer::kCapacity + 2];
    std::size_t length = shown.size();
    std::memcpy(line, shown.c_str(), length);
    if (*mark != '\0') line[length++] = *mark;
    line[length++] = '\n';
    output_.Write(std::string_view(line, length));
    return;
  }

  AttributeText attributes = FormatAttributes(record.attributes);
  // An entry that could not be examined has no time or size to show: the
  // columns stay blank rather than show made-up values.
  EntryTimeText date_time = record.examined
                                ? FormatEntryTime(record.last_write_time)
                                : EntryTimeText{};
  // The record's own text of its file version, "%d.%d.%02d.%04d".
  char version[32] = "";
  bool with_version = (flags_ & ShowVersion) != 0;
  if (with_version) {
    if (FileVersionRecord* info = ReadFileVersionRecord(entry.path.c_str())) {
      if (info->file_version_text_length < sizeof version)
        std::memcpy(version, info->file_version_text,
                    info->file_version_text_length + 1);
      FreeFileVersionRecord(info);
    }
  }
  char line[LineCapacity(PathBuffer::kCapacity)];
  std::size_t length = FormatVerboseLine(
      line, sizeof line, date_time.text, with_version ? version : nullptr,
      attributes.text, record.size, shown.c_str(), mark, record.examined);
  output_.Write(std::string_view(line, length));
}

}  // namespace ferrit
