#include "report/terminal_text.h"

namespace ferrit {
namespace {

void AppendEscape(unsigned char byte, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
  out.append(escape, sizeof escape);
}

}  // namespace

void AppendTerminalSafe(std::string_view text, platform::TerminalEncoding encoding,
                        platform::PathStyle style, std::string& out) {
  const bool escape_backslash = style == platform::PathStyle::Posix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(byte, out);
    } else if (byte == '\\' && escape_backslash) {
      out.append("\\\\");
    } else if (byte >= 0x80 && byte <= 0x9F &&
               encoding == platform::TerminalEncoding::SingleByteC1Controls) {
      AppendEscape(byte, out);
    } else if (byte == 0xC2 && encoding == platform::TerminalEncoding::Utf8 &&
               i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: both bytes of the sequence, escaped.
      AppendEscape(byte, out);
      AppendEscape(static_cast<unsigned char>(text[++i]), out);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
}

}  // namespace ferrit
