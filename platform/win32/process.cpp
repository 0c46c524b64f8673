// Process-wide services on Windows: raw output, the program's path, heap.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/utf8_text.h"

#if defined(__MINGW32__)
// Arguments reach the program as typed: the runtime must not expand
// wildcards, or "*.exe" would arrive as a list of file names.
extern "C" {
int _dowildcard = 0;
}
#endif

namespace ferrit::platform {

void InitializeProcess() {}

namespace {

HANDLE HandleOf(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                       : STD_ERROR_HANDLE);
}

// The system's message for an error code, without its line end.
std::string SystemMessage(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    --length;
  if (length == 0) return "Error " + std::to_string(error);
  return std::string(text, length);
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

TerminalEncoding GetTerminalEncoding() {
  // Text reaches the console in the process's code page (UTF-8 where the
  // manifest's setting is honoured); 0x80-0x9F are printable in the others.
  return GetACP() == CP_UTF8 ? TerminalEncoding::Utf8
                             : TerminalEncoding::SingleBytePrintable;
}

namespace {

// Text for the console is UTF-8 (the code page the manifest gives the
// process) and goes out as UTF-16, so every name shows whatever the
// console's own code page. Each stream keeps its decoder: a sequence cut at
// the end of one write is completed by the next write's bytes.
Utf8Decoder& ConsoleDecoderOf(StandardStream stream) {
  static Utf8Decoder decoders[2];
  return decoders[stream == StandardStream::Output ? 0 : 1];
}

bool WriteConsoleText(HANDLE console, Utf8Decoder& decoder, const char* data,
                      std::size_t size, std::string& cause) {
  std::u16string decoded;
  decoder.Decode(data, size, decoded);
  const std::wstring text(decoded.begin(), decoded.end());
  // Moderate pieces, each ending on a whole character.
  constexpr std::size_t kPiece = 16 * 1024;
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t piece = text.size() - done;
    if (piece > kPiece) {
      piece = kPiece;
      if (text[done + piece - 1] >= 0xD800 && text[done + piece - 1] <= 0xDBFF)
        --piece;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(piece),
                       &written, nullptr)) {
      cause = SystemMessage(GetLastError());
      return false;
    }
    if (written == 0) {
      cause = SystemMessage(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool WriteStandardStream(StandardStream stream, const char* data,
                         std::size_t size, std::string& cause) {
  HANDLE handle = HandleOf(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    cause = SystemMessage(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode))
    return WriteConsoleText(handle, ConsoleDecoderOf(stream), data, size, cause);
  // Pipes and files get the bytes as they are: UTF-8.
  while (size > 0) {
    DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) {
      cause = SystemMessage(GetLastError());
      return false;
    }
    if (written == 0) {
      cause = SystemMessage(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool GetOwnProgramPath(std::string& path) {
  // A full buffer means the path was cut: the room doubles until it fits.
  path.assign(MAX_PATH, '\0');
  for (;;) {
    DWORD length =
        GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      path.clear();
      return false;
    }
    if (length < path.size()) {
      path.resize(length);
      return true;
    }
    path.resize(path.size() * 2);
  }
}

void* HeapAllocate(std::size_t size) {
  return HeapAlloc(GetProcessHeap(), 0, size);
}

void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace ferrit::platform
