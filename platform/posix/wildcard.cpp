#include "platform/posix/wildcard.h"

#include <cstring>

namespace ferrit::platform::posix {
namespace {

// What may stay of the pattern once the name is used up: stars, and one
// dot followed only by stars ("a.*" matches "a", as on Windows).
bool MatchesEmpty(const char* pattern, std::size_t begin, std::size_t end) {
  while (begin < end && pattern[begin] == '*') ++begin;
  if (begin < end && pattern[begin] == '.') {
    ++begin;
    while (begin < end && pattern[begin] == '*') ++begin;
  }
  return begin == end;
}

// Glob matching that backtracks to the last star only, which is enough for
// '*' and '?' and keeps the work linear in the usual cases.
bool Glob(const char* pattern, std::size_t length, const char* name) {
  std::size_t p = 0;
  const char* star_name = nullptr;
  std::size_t star_pattern = 0;
  while (*name != '\0') {
    // The star first: a '*' in the name is no reason to take the pattern's
    // star as a literal.
    if (p < length && pattern[p] == '*') {
      star_pattern = ++p;
      star_name = name;
    } else if (p < length && (pattern[p] == '?' || pattern[p] == *name)) {
      ++p;
      ++name;
    } else if (star_name != nullptr) {
      p = star_pattern;
      name = ++star_name;
    } else {
      return false;
    }
  }
  return MatchesEmpty(pattern, p, length);
}

}  // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
  std::size_t length = std::strlen(pattern);
  if (length == 0) return false;
  if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0)
    return true;
  if (pattern[length - 1] == '.') {
    // "name." and "*.": only names without an extension; the trailing dots
    // stand for the missing extension.
    if (std::strchr(name, '.') != nullptr) return false;
    while (length > 0 && pattern[length - 1] == '.') --length;
    if (length == 0) return false;
  }
  return Glob(pattern, length, name);
}

}  // namespace ferrit::platform::posix
