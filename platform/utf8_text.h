// UTF-8 text: its characters one at a time, and its UTF-16 form for writing
// through a wide-character system call (the Windows console). Plain C++, no
// system calls, so both targets test it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrit::platform {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// Decodes a stream of UTF-8 bytes that may arrive in pieces.
//
// A sequence cut at the end of one piece is kept and completed by the next
// piece's bytes, so a writer may hand over any buffer boundary it likes.
// Ill-formed input never stops the decoding: each maximal subpart of an
// ill-formed sequence (a byte that cannot start a sequence, or a valid start
// and the continuation bytes that still fit it) becomes one U+FFFD, and the
// byte that broke a sequence is decoded afresh, so no valid text around the
// fault is lost.
class Utf8Decoder {
 public:
  // Appends the UTF-16 form of `size` bytes to `out`; the bytes of a
  // sequence still incomplete at the end wait for the next call.
  void Decode(const char* data, std::size_t size, std::u16string& out);

  // Ends the text: an incomplete sequence still waiting becomes one U+FFFD.
  void Finish(std::u16string& out);

  // Whether bytes of an incomplete sequence are waiting.
  bool Pending() const { return needed_ != 0; }

 private:
  void Reset();

  char32_t code_point_ = 0;
  int needed_ = 0;              // continuation bytes the sequence has in all
  int seen_ = 0;                // continuation bytes already read
  unsigned char lower_ = 0x80;  // range of the next continuation byte
  unsigned char upper_ = 0xBF;
};

// The well-formed UTF-8 sequence at the start of `text`: its length, with
// its code point in `code_point`; 0 when `text` is empty or starts with a
// byte that is not the start of one (a continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t ReadUtf8Character(std::string_view text, char32_t& code_point);

// The UTF-16 form of a whole text (an incomplete sequence at its end is one
// U+FFFD).
std::u16string Utf16FromUtf8(const char* data, std::size_t size);

}  // namespace ferrit::platform
