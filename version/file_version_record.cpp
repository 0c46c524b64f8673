#include "version/file_version_record.h"

#include "platform/platform.h"

namespace ferrit {

FileVersionRecord* ReadFileVersionRecord(const char*) { return nullptr; }

void FreeFileVersionRecord(FileVersionRecord* record) {
  platform::HeapRelease(record);
}

}  // namespace ferrit
