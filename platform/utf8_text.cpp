/*
 * Turns UTF-8 bytes into UTF-16 with a resumable decoder, and reads single characters from a text
 * without keeping state. Decode carries a cut sequence over in the decoder's fields, so Finish
 * must follow the last piece or that sequence goes unreported. Both readers narrow the second
 * byte's range by the lead byte; on ill-formed input the decoder writes U+FFFD, while
 * ReadUtf8Character returns 0 and leaves the advance to its caller.
 */
#include "platform/utf8_text.h"

namespace ferrit::platform {

namespace {

void AppendCodePoint(char32_t code_point, std::u16string& out) {
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
    return;
  }
  // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D, the lower ten, 0x200, give DE00.
  code_point -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (code_point >> 10));
  out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

}  // namespace

void Utf8Decoder::Reset() {
  code_point_ = 0;
  needed_ = 0;
  seen_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

void Utf8Decoder::Decode(const char* data, std::size_t size,
                         std::u16string& out) {
  // No sequence has more UTF-16 units than bytes, so this suffices except when one carried over
  // ends here; the string then grows by itself.
  out.reserve(out.size() + size);
  for (std::size_t i = 0; i < size;) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (needed_ == 0) {
      ++i;
      if (byte < 0x80) {
        out += static_cast<char16_t>(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        code_point_ = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // The second byte's range rules out overlong forms (after E0) and
        // surrogates (after ED).
        if (byte == 0xE0) lower_ = 0xA0;
        if (byte == 0xED) upper_ = 0x9F;
        needed_ = 2;
        code_point_ = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // Overlong forms (after F0) and code points past U+10FFFF (after F4).
        if (byte == 0xF0) lower_ = 0x90;
        if (byte == 0xF4) upper_ = 0x8F;
        needed_ = 3;
        code_point_ = byte & 0x07;
      } else {
        out += kReplacementCharacter;
      }
      continue;
    }
    if (byte < lower_ || byte > upper_) {
      // The sequence so far is a maximal subpart; this byte starts afresh.
      Reset();
      out += kReplacementCharacter;
      // The index stays put: E2 82 41 gives U+FFFD, then 'A' on the next pass.
      continue;
    }
    ++i;
    // Only the second byte's range is ever narrowed.
    lower_ = 0x80;
    upper_ = 0xBF;
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (++seen_ < needed_) continue;
    AppendCodePoint(code_point_, out);
    Reset();
  }
}

void Utf8Decoder::Finish(std::u16string& out) {
  if (needed_ != 0) out += kReplacementCharacter;
  Reset();
}

std::size_t ReadUtf8Character(std::string_view text, char32_t& code_point) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length;
  unsigned char lower = 0x80;  // range of the second byte
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lower = 0xA0;  // overlong forms
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lower = 0x90;  // overlong forms
    if (lead == 0xF4) upper = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // Checked before the loop, which indexes up to length - 1.
  if (text.size() < length) return 0;
  // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < lower || byte > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    value = (value << 6) | (byte & 0x3F);
  }
  code_point = value;
  return length;
}

std::u16string Utf16FromUtf8(const char* data, std::size_t size) {
  std::u16string text;
  Utf8Decoder decoder;
  decoder.Decode(data, size, text);
  decoder.Finish(text);
  return text;
}

}  // namespace ferrit::platform
