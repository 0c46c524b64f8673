#include "platform/posix/wildcard.h"

namespace ferrit::platform::posix {
namespace {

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
// '*' and '?' and keeps the work linear in the usual cases.
bool Glob(std::string_view pattern, std::string_view name) {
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
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star_name != std::string_view::npos) {
      p = star_pattern;
      n = ++star_name;
    } else {
      return false;
    }
  }
  return MatchesEmpty(pattern, p);
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

Wildcard::Wildcard(std::string_view pattern) : text_(pattern) {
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
  } else if (pattern[0] == '*' && !HasWildcards(pattern.substr(1))) {
    // "*.h": the name ends in the rest. A rest that the no-extension rules
    // could stretch (".*") holds a star and so never gets here.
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
  return Glob(text_, name);
}

bool MatchesWildcard(const char* pattern, const char* name) {
  return Wildcard(pattern).Matches(name);
}

}  // namespace ferrit::platform::posix
