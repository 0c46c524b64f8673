/*
 * The path is copied to `out`, cut to `capacity` - 1 characters and terminated; `capacity` must be
 * at least 1.
 */
#include "report/relative_path.h"

#include <cstring>

namespace ferrit {

char* RelativePath(const char* path, const char*, char* out,
                   std::size_t capacity) {
  std::size_t length = std::strlen(path);
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, path, length);
  out[length] = '\0';
  return out;
}

}  // namespace ferrit
