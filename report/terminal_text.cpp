#include "report/terminal_text.h"

#include <algorithm>
#include <iterator>

#include "platform/utf8_text.h"

namespace ferrit {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Made from the Unicode data by scripts/invisible-code-points.
constexpr CodePointRange kInvisible[] = {
#include "report/invisible_code_points.inc"
};

// The binary search below relies on it.
constexpr bool SortedAndDisjoint() {
  for (std::size_t at = 0; at < std::size(kInvisible); ++at) {
    if (kInvisible[at].first > kInvisible[at].last) return false;
    if (at > 0 && kInvisible[at - 1].last >= kInvisible[at].first) return false;
  }
  return true;
}
static_assert(SortedAndDisjoint());

void AppendEscapes(std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : bytes) {
    // Unsigned, so that both halves stay within 0 to 15 as indexes: 0x9B gives "\x9b".
    const auto byte = static_cast<unsigned char>(c);
    const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    out.append(escape, sizeof escape);
  }
}

bool IsHidden(char32_t c) {
  // The first range that ends at or after `c`.
  const CodePointRange* range =
      std::lower_bound(std::begin(kInvisible), std::end(kInvisible), c,
                       [](const CodePointRange& r, char32_t point) { return r.last < point; });
  return range != std::end(kInvisible) && range->first <= c;
}

}  // namespace

void AppendTerminalSafe(std::string_view text, platform::TerminalEncoding encoding,
                        platform::PathStyle style, std::string& out) {
  const bool escape_backslash = style == platform::PathStyle::Posix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscapes(text.substr(i, 1), out);
    } else if (byte == '\\' && escape_backslash) {
      out.append("\\\\");
    } else if (byte < 0x80 ||
               encoding == platform::TerminalEncoding::SingleBytePrintable) {
      out.push_back(static_cast<char>(byte));
    } else if (encoding == platform::TerminalEncoding::SingleByteC1Controls) {
      if (byte <= 0x9F)
        AppendEscapes(text.substr(i, 1), out);
      else
        out.push_back(static_cast<char>(byte));
    } else {
      char32_t code_point = 0;
      const std::size_t length = platform::ReadUtf8Character(text.substr(i), code_point);
      // One byte is escaped and the scan resumes at the next, so a well-formed character right
      // after a stray byte is still shown.
      if (length == 0) {
        AppendEscapes(text.substr(i, 1), out);
        continue;
      }
      if (IsHidden(code_point))
        AppendEscapes(text.substr(i, length), out);
      else
        out.append(text.substr(i, length));
      // The loop adds the last step: a three-byte character at 4 moves `i` to 6, then to 7.
      i += length - 1;
    }
  }
}

OutsideTextForm OutsideTextForm::Of(platform::StandardStream stream) {
  OutsideTextForm form;
  form.terminal = platform::IsTerminal(stream);
  // Elsewhere the encoding keeps its default, which Append does not consult.
  if (form.terminal) form.encoding = platform::GetTerminalEncoding();
  return form;
}

void OutsideTextForm::Append(std::string_view text, std::string& out) const {
  if (terminal)
    AppendTerminalSafe(text, encoding, platform::kNativeStyle, out);
  else
    out.append(text);
}

}  // namespace ferrit
