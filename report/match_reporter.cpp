#include "report/match_reporter.h"

#include <cstring>

#include "report/display_path.h"
#include "report/line_format.h"
#include "version/file_version_record.h"
#include "walk/tree_walk.h"

namespace ferrit {
namespace {

// The file version text of the entry's file, where it may have one
// (platform::MayHaveVersion). A file in an open directory is
// read from it by its name, so its path may have any length. An open short
// of descriptors or memory is tried again once the walk gave some back;
// with none left to give, the version is lost, and said.
bool ReadVersionColumn(const FindEntry& entry, char* text, std::size_t capacity,
                       std::unique_ptr<platform::FileOpener>& files, ProblemSink* problems) {
  const platform::FindRecord& record = entry.find_data;
  if (!platform::MayHaveVersion(record.attributes)) return false;
  if (entry.versions != nullptr && record.held_index != platform::kNotHeld) {
    if (const char* held = entry.versions->Find(record.held_index)) {
      if (*held == '\0' || std::strlen(held) >= capacity) return false;
      std::strcpy(text, held);
      return true;
    }
  }
  const platform::FileOpener* opener = nullptr;
  if constexpr (!platform::kHasVersionService) {
    if (files == nullptr) files = std::make_unique<platform::FileOpener>();
    opener = files.get();
  }
  const char* name = entry.directory != nullptr ? record.name : entry.path.c_str();
  for (;;) {
    platform::OpenResult opened;
    if (ReadFileVersionText(entry.directory, name, text, capacity, opener, &opened))
      return true;
    if (!platform::ShortOfResources(opened)) return false;
    if (entry.walk != nullptr && entry.walk->GiveBackDescriptors()) continue;
    if (problems != nullptr)
      problems->FileUnread(entry.path.view(), platform::DescribeShortage(opened));
    return false;
  }
}

}  // namespace

void MatchReporter::Report(const FindEntry& entry, const char* search_root) {
  ClaimMatch(counter_);
  WriteMatch(entry, search_root);
  // The last line the limit allows ends the search as soon as it is out:
  // nothing more is read for lines that would never be written.
  if (counter_ == 0) throw MatchLimitExhausted();
}

void MatchReporter::WriteMatch(const FindEntry& entry, const char* search_root) {
  const std::string_view shown = ComposeDisplayPath(
      entry, display_mode_, search_root, current_directory_.c_str(), shown_);
  const platform::FindRecord& record = entry.find_data;
  static constexpr char kMark[] = {kPathSeparator, '\0'};
  const char* mark = (flags_ & MarkDirectories) &&
                             (record.attributes & platform::kAttributeDirectory) &&
                             (shown.empty() || shown.back() != kPathSeparator)
                         ? kMark
                         : "";

  // The mark and the line feed.
  const char end[] = {*mark, '\n'};
  const std::string_view after =
      *mark != '\0' ? std::string_view(end, 2) : std::string_view("\n", 1);
  if ((flags_ & Verbose) == 0) {
    output_.WriteLine({}, shown, after);
    return;
  }

  AttributeText attributes = FormatAttributes(record.attributes);
  // An entry that could not be examined has no time or size to show: the
  // columns stay blank rather than show made-up values.
  EntryTimeText date_time = record.examined
                                ? FormatEntryTime(local_times_.Format(record.last_write_time))
                                : EntryTimeText{};
  // The record's own text of its file version, "%d.%d.%02d.%04d".
  char version[32] = "";
  bool with_version = (flags_ & ShowVersion) != 0;
  // Only the version text: the record's date is never shown.
  if (with_version && !ReadVersionColumn(entry, version, sizeof version, files_, problems_))
    version[0] = '\0';
  // The columns before the path, formatted as the whole line with no path;
  // the path itself goes out as outside text.
  char columns[LineCapacity(0)];
  std::size_t length = FormatVerboseLine(
      columns, sizeof columns, date_time.text, with_version ? version : nullptr,
      attributes.text, record.size, "", "", record.examined);
  output_.WriteLine(std::string_view(columns, length > 0 ? length - 1 : 0),
                    shown, after);
}

}  // namespace ferrit
