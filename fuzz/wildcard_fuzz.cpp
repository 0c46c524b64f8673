// The POSIX layer's wildcard matcher, given any pattern and any name of at
// most 255 bytes (the longest name a directory entry has): it must agree
// with a plain table-driven matcher of the same rules and, through
// libFuzzer's -timeout, return in bounded time for long patterns.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/wildcard.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// What may stay of the pattern once the name is used up: stars, then at
// most one dot followed by stars ("a.*" matches "a").
bool MatchesNothingMore(const std::string& pattern, std::size_t p) {
  while (p < pattern.size() && pattern[p] == '*') ++p;
  if (p < pattern.size() && pattern[p] == '.') ++p;
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The rules, one table cell per pattern and name position: '*' any run,
// '?' one byte, anything else itself.
bool Reference(std::string pattern, const std::string& name) {
  if (pattern.empty()) return false;
  if (pattern == "*" || pattern == "*.*") return true;
  if (pattern.back() == '.') {
    if (name.find('.') != std::string::npos) return false;
    while (!pattern.empty() && pattern.back() == '.') pattern.pop_back();
    if (pattern.empty()) return false;
  }
  const std::size_t rows = pattern.size() + 1;
  const std::size_t columns = name.size() + 1;
  // matches[p * columns + n]: pattern from p matches name from n.
  std::vector<char> matches(rows * columns, 0);
  for (std::size_t p = rows; p-- > 0;) {
    matches[p * columns + name.size()] = MatchesNothingMore(pattern, p);
    for (std::size_t n = name.size(); n-- > 0;) {
      bool result = false;
      if (p < pattern.size()) {
        if (pattern[p] == '*')
          result = matches[(p + 1) * columns + n] || matches[p * columns + n + 1];
        else if (pattern[p] == '?' || pattern[p] == name[n])
          result = matches[(p + 1) * columns + n + 1];
      }
      matches[p * columns + n] = result;
    }
  }
  return matches[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The pattern, a NUL, and the name.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string pattern = input.substr(0, split);
  std::string name = split == std::string::npos ? "" : input.substr(split + 1);
  name = name.substr(0, name.find('\0')).substr(0, 255);

  // Exact heap copies: a read past either terminator is reported.
  auto pattern_block = std::make_unique<char[]>(pattern.size() + 1);
  std::memcpy(pattern_block.get(), pattern.c_str(), pattern.size() + 1);
  auto name_block = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(name_block.get(), name.c_str(), name.size() + 1);

  bool matched = ferrit::platform::posix::MatchesWildcard(pattern_block.get(),
                                                         name_block.get());
  Check(matched == Reference(pattern, name));
  return 0;
}
