// Wildcard matching for the POSIX layer, after the documented Win32 rules
// for long names: '*' matches any run of characters, '?' exactly one, "*.*"
// every name with or without a dot, a trailing ".*" also a name without an
// extension, and a pattern ending in '.' only names without an extension.
// Names compare case-sensitively, as POSIX names do. There are no 8.3
// short names to match.
#pragma once

#include <cstddef>
#include <string_view>

namespace ferrit::platform::posix {

// What a character of a name is, for '?' and '*'.
enum class NameEncoding {
  // Every byte (locales other than UTF-8 ones).
  Bytes,
  // A well-formed UTF-8 sequence; a byte that starts none is a character
  // of its own, so that names that are not UTF-8 still match bytewise.
  Utf8,
};

// The encoding of names in the user's locale.
NameEncoding LocaleNameEncoding();

// A pattern prepared once for matching many names: the forms that the
// searches use most ("*.*", "*.ext", a plain name) skip the general glob.
class Wildcard {
 public:
  // `pattern` must outlive the object. Names are read as the user's
  // locale reads them.
  explicit Wildcard(std::string_view pattern)
      : Wildcard(pattern, LocaleNameEncoding()) {}
  Wildcard(std::string_view pattern, NameEncoding encoding);

  // Inline, since it runs for every entry of every directory searched.
  bool Matches(std::string_view name) const {
    switch (form_) {
      case Form::Nothing: return false;
      case Form::Everything: return true;
      case Form::Suffix: {
        if (name.size() < text_.size()) return false;
        const char* tail = name.data() + (name.size() - text_.size());
        for (std::size_t i = text_.size(); i-- > 0;)
          if (tail[i] != text_[i]) return false;
        return true;
      }
      case Form::Literal: return name == text_;
      case Form::Glob: return MatchesGlob(name);
    }
    return false;
  }

 private:
  bool MatchesGlob(std::string_view name) const;

  enum class Form {
    Nothing,
    Everything,
    Suffix,
    Literal,
    Glob
  };
  Form form_;
  // Suffix: the text after the leading star; Literal: the name; Glob: the
  // pattern without the trailing dots of the no-extension rule.
  std::string_view text_;
  NameEncoding encoding_;
  bool no_extension_ = false;
};

bool MatchesWildcard(const char* pattern, const char* name,
                     NameEncoding encoding = NameEncoding::Bytes);

}  // namespace ferrit::platform::posix
