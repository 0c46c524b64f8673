// The POSIX layer's wildcard matcher, given any pattern and any name of at
// most 255 bytes (the longest name a directory entry has): it must agree
// with a plain table-driven matcher of the same rules, with names read as
// bytes and as UTF-8, and, through libFuzzer's -timeout, return in bounded
// time for long patterns.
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

// The well-formed UTF-8 sequences, as the Unicode standard tables them
// (chapter 3, table 3-7): the range of the first byte, then the range of
// each byte after it.
struct SequenceRow {
  unsigned char first_low, first_high;
  int more;
  unsigned char low[3], high[3];
};
constexpr SequenceRow kSequences[] = {
    {0x00, 0x7F, 0, {}, {}},
    {0xC2, 0xDF, 1, {0x80}, {0xBF}},
    {0xE0, 0xE0, 2, {0xA0, 0x80}, {0xBF, 0xBF}},
    {0xE1, 0xEC, 2, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xED, 0xED, 2, {0x80, 0x80}, {0x9F, 0xBF}},
    {0xEE, 0xEF, 2, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xF0, 0xF0, 3, {0x90, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF1, 0xF3, 3, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF4, 0xF4, 3, {0x80, 0x80, 0x80}, {0x8F, 0xBF, 0xBF}},
};

// The text cut into its characters: in UTF-8 a well-formed sequence, or
// else one byte; in bytes every byte.
std::vector<std::string> Characters(const std::string& text, bool utf8) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    for (const SequenceRow& row : kSequences) {
      const auto first = static_cast<unsigned char>(text[i]);
      if (!utf8 || first < row.first_low || first > row.first_high) continue;
      bool whole = i + row.more < text.size();
      for (int k = 0; whole && k < row.more; ++k) {
        const auto next = static_cast<unsigned char>(text[i + 1 + k]);
        whole = next >= row.low[k] && next <= row.high[k];
      }
      if (whole) length = 1 + row.more;
    }
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// What may stay of the pattern once the name is used up: stars, then at
// most one dot followed by stars ("a.*" matches "a").
bool MatchesNothingMore(const std::vector<std::string>& pattern, std::size_t p) {
  while (p < pattern.size() && pattern[p] == "*") ++p;
  if (p < pattern.size() && pattern[p] == ".") ++p;
  while (p < pattern.size() && pattern[p] == "*") ++p;
  return p == pattern.size();
}

// The rules, one table cell per character position of the pattern and the
// name: '*' any run of characters, '?' one character, anything else itself.
bool Reference(std::string pattern_text, const std::string& name_text, bool utf8) {
  if (pattern_text.empty()) return false;
  if (pattern_text == "*" || pattern_text == "*.*") return true;
  if (pattern_text.back() == '.') {
    if (name_text.find('.') != std::string::npos) return false;
    while (!pattern_text.empty() && pattern_text.back() == '.') pattern_text.pop_back();
    if (pattern_text.empty()) return false;
  }
  const std::vector<std::string> pattern = Characters(pattern_text, utf8);
  const std::vector<std::string> name = Characters(name_text, utf8);
  const std::size_t rows = pattern.size() + 1;
  const std::size_t columns = name.size() + 1;
  // matches[p * columns + n]: pattern from p matches name from n.
  std::vector<char> matches(rows * columns, 0);
  for (std::size_t p = rows; p-- > 0;) {
    matches[p * columns + name.size()] = MatchesNothingMore(pattern, p);
    for (std::size_t n = name.size(); n-- > 0;) {
      bool result = false;
      if (p < pattern.size()) {
        if (pattern[p] == "*")
          result = matches[(p + 1) * columns + n] || matches[p * columns + n + 1];
        else if (pattern[p] == "?" || pattern[p] == name[n])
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

  using ferrit::platform::posix::MatchesWildcard;
  using ferrit::platform::posix::NameEncoding;
  Check(MatchesWildcard(pattern_block.get(), name_block.get(), NameEncoding::Bytes) ==
        Reference(pattern, name, false));
  Check(MatchesWildcard(pattern_block.get(), name_block.get(), NameEncoding::Utf8) ==
        Reference(pattern, name, true));
  return 0;
}
