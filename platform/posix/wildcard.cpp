#include "platform/posix/wildcard.h"

#include "platform/posix/locale_encoding.h"
#include "platform/utf8_text.h"

namespace ferrit::platform::posix {
namespace {

// The length of the character that starts at `at`.
inline std::size_t CharacterLength(std::string_view text, std::size_t at,
                                   NameEncoding encoding) {
  if (encoding == NameEncoding::Bytes || static_cast<unsigned char>(text[at]) < 0x80)
    return 1;
  char32_t code_point;
  std::size_t length = ReadUtf8Character(text.substr(at), code_point);
  return length == 0 ? 1 : length;
}

// What may stay of the pattern once the name is used up: stars, and one
// dot followed only by stars ("a.*" matches "a", as on Windows).
bool MatchesEmpty(std::string_view pattern, std::size_t begin) {
  std::size_t end = pattern.size();
  while (begin < end && pattern[begin] == '*') ++begin;
  if (begin < end && pattern[begin] == '.') {
    ++begin;
    while (begin < end && pattern[begin] == '*') ++begin;
  }
  return begin == end;
}

// Glob matching that backtracks to the last star only, which is enough for
// '*' and '?' and keeps the work linear in the usual cases. Both texts are
// read in whole characters: a character of the pattern matches the same
// character of the name, never the first bytes of a longer one.
bool Glob(std::string_view pattern, std::string_view name, NameEncoding encoding) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star_name = std::string_view::npos;
  std::size_t star_pattern = 0;
  while (n < name.size()) {
    // The star first: a '*' in the name is no reason to take the pattern's
    // star as a literal.
    if (p < pattern.size() && pattern[p] == '*') {
      star_pattern = ++p;
      star_name = n;
      continue;
    }
    if (p < pattern.size()) {
      const std::size_t length = CharacterLength(name, n, encoding);
      if (pattern[p] == '?') {
        ++p;
        n += length;
        continue;
      }
      if (CharacterLength(pattern, p, encoding) == length &&
          pattern.substr(p, length) == name.substr(n, length)) {
        p += length;
        n += length;
        continue;
      }
    }
    if (star_name == std::string_view::npos) return false;
    p = star_pattern;
    n = star_name += CharacterLength(name, star_name, encoding);
  }
  return MatchesEmpty(pattern, p);
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool IsContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

NameEncoding LocaleNameEncoding() {
  return LocaleIsUtf8() ? NameEncoding::Utf8 : NameEncoding::Bytes;
}

Wildcard::Wildcard(std::string_view pattern, NameEncoding encoding)
    : text_(pattern), encoding_(encoding) {
  if (pattern.empty()) {
    form_ = Form::Nothing;
  } else if (pattern == "*" || pattern == "*.*") {
    form_ = Form::Everything;
  } else if (pattern.back() == '.') {
    // "name." and "*.": only names without an extension; the trailing dots
    // stand for the missing extension.
    no_extension_ = true;
    while (!text_.empty() && text_.back() == '.') text_.remove_suffix(1);
    form_ = text_.empty() ? Form::Nothing : Form::Glob;
  } else if (pattern[0] == '*' && !HasWildcards(pattern.substr(1)) &&
             !(encoding == NameEncoding::Utf8 && IsContinuationByte(pattern[1]))) {
    // "*.h": the name ends in the rest. A rest that the no-extension rules
    // could stretch (".*") holds a star and so never gets here. In UTF-8 a
    // rest that starts with a continuation byte could end inside a
    // character of the name, which the star cannot split.
    form_ = Form::Suffix;
    text_.remove_prefix(1);
  } else if (!HasWildcards(pattern)) {
    form_ = Form::Literal;
  } else {
    form_ = Form::Glob;
  }
}

bool Wildcard::MatchesGlob(std::string_view name) const {
  if (no_extension_ && name.find('.') != std::string_view::npos) return false;
  return Glob(text_, name, encoding_);
}

bool MatchesWildcard(const char* pattern, const char* name, NameEncoding encoding) {
  return Wildcard(pattern, encoding).Matches(name);
}

}  // namespace ferrit::platform::posix
