#include "search/find_sequence.h"

namespace ferrit {

FindSequence::FindSequence(std::string_view directory, std::string_view pattern,
                           FindFlags kinds, platform::FindOptions options)
    : kinds_(kinds), options_(options) {
  if ((kinds_ & (FindFiles | FindDirectories)) == 0)
    kinds_ |= FindFiles | FindDirectories;
  options_.scope = (kinds_ & FindFiles) ? platform::FindScope::AllEntries
                                        : platform::FindScope::DirectoriesOnly;
  if (!search_path_.Assign(directory)) return;
  if (pattern == ".") {
    // The search then names the directory itself.
    RemoveTrailingSeparator(search_path_);
    options_.match = platform::FindMatch::Name;
  } else if (!EnsureTrailingSeparator(search_path_) ||
             !search_path_.Append(pattern)) {
    return;
  }
  char* last_component = nullptr;
  std::size_t length =
      ResolveFullPath(search_path_.c_str(), PathBuffer::kCapacity,
                      entry_directory_.data(), &last_component);
  if (length == 0 || length >= PathBuffer::kCapacity) return;
  if (last_component != nullptr) *last_component = '\0';
  entry_directory_.SetLengthFromText();
  usable_ = true;
}

bool FindSequence::Wanted(const platform::FindRecord& record) const {
  if ((record.attributes & platform::kAttributeDirectory) == 0)
    return (kinds_ & FindFiles) != 0;
  if (IsDotsName(record.name)) return (kinds_ & FindDots) != 0;
  return (kinds_ & FindDirectories) != 0;
}

FindSequence::Position FindSequence::begin() const {
  Position position;
  if (!usable_) return position;
  platform::FindHandle* handle =
      platform::FindFirst(search_path_.c_str(), position.entry_.find_data, options_);
  if (handle == nullptr) return position;
  position.sequence_ = this;
  position.handle_ = SharedFindHandle::Adopt(handle);
  position.SkipUnwanted(true);
  return position;
}

void FindSequence::Position::SkipUnwanted(bool have_record) {
  while (handle_ != nullptr) {
    if (have_record && sequence_->Wanted(entry_.find_data)) {
      // An entry whose full path would not fit is skipped, never cut.
      entry_.path = sequence_->entry_directory_;
      if (EnsureTrailingSeparator(entry_.path) &&
          entry_.path.Append(entry_.find_data.name))
        return;
    }
    have_record = platform::FindNext(handle_->get(), entry_.find_data);
    if (!have_record) Reset();
  }
}

FindSequence::Position::Position(const Position& other)
    : sequence_(other.sequence_), handle_(other.handle_), entry_(other.entry_) {
  if (handle_ != nullptr) handle_->Acquire();
}

FindSequence::Position& FindSequence::Position::operator=(const Position& other) {
  if (this != &other) {
    if (other.handle_ != nullptr) other.handle_->Acquire();
    Reset();
    sequence_ = other.sequence_;
    handle_ = other.handle_;
    entry_ = other.entry_;
  }
  return *this;
}

void FindSequence::Position::Reset() {
  if (handle_ != nullptr) {
    SharedFindHandle* handle = handle_;
    handle_ = nullptr;
    handle->Release();
  }
}

FindSequence::Position& FindSequence::Position::operator++() {
  SkipUnwanted(false);
  return *this;
}

bool FindSequence::Position::operator==(const Position& other) const {
  if (handle_ == nullptr || other.handle_ == nullptr)
    return handle_ == other.handle_;
  return std::strcmp(entry_.find_data.name, other.entry_.find_data.name) == 0;
}

}  // namespace ferrit
