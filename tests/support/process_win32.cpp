#include <windows.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/wide_text.h"

namespace ferrit::test {

namespace {

// Quotes one argument so that the C runtime of the started program splits
// the command line back into exactly this text.
void AppendQuoted(std::string& line, const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      line.append(backslashes * 2, '\\');
      break;
    }
    if (argument[i] == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    line += argument[i];
  }
  line += '"';
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

// The environment block of the started program: ours with the overrides.
std::wstring EnvironmentBlock(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::map<std::wstring, std::wstring> variables;  // upper-cased name -> "Name=value"
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != L'\0'; p += std::wcslen(p) + 1) {
    std::wstring entry(p);
    std::size_t equals = entry.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    variables[Upper(entry.substr(0, equals))] = entry;
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : overrides) {
    std::wstring wide_name = WideFromUtf8(name);
    if (value.empty())
      variables.erase(Upper(wide_name));
    else
      variables[Upper(wide_name)] = wide_name + L"=" + WideFromUtf8(value);
  }
  std::wstring block;
  for (const auto& [key, entry] : variables) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

void Drain(HANDLE pipe, std::string* sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    sink->append(buffer, got);
}

// A program that could not be started: the result says which call failed
// and why, so that a failure of the system (Wine among them) is not taken
// for the program's own.
ProcessResult NotStarted(const char* call, DWORD error) {
  ProcessResult result;
  result.err = std::string("test harness: ") + call + " failed, error " +
               std::to_string(error);
  return result;
}

}  // namespace

std::string FerritProgram() {
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  std::string self = Utf8FromWide(std::wstring_view(path, length));
  return self.substr(0, self.find_last_of("\\/") + 1) + "ferrit.exe";
}

ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0))
    return NotStarted("CreatePipe", GetLastError());
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    ProcessResult failed = NotStarted("CreatePipe", GetLastError());
    CloseHandle(out_read);
    CloseHandle(out_write);
    return failed;
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                                  OPEN_EXISTING, 0, nullptr);

  std::string line;
  AppendQuoted(line, program);
  for (const std::string& argument : arguments) {
    line += ' ';
    AppendQuoted(line, argument);
  }
  // Wide calls throughout: arguments, names and paths are UTF-8 texts.
  std::wstring wide_line = WideFromUtf8(line);
  std::wstring environment = EnvironmentBlock(options.environment);
  std::wstring working_directory = WideFromUtf8(options.working_directory);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  if (options.output == ProcessOptions::Output::None) {
    startup.hStdOutput = nullptr;
  } else if (options.output == ProcessOptions::Output::ReaderGone) {
    CloseHandle(out_read);
    out_read = nullptr;
  }
  PROCESS_INFORMATION process{};
  BOOL started = FALSE;
  DWORD launch_error = 0;
  // Wine now and then fails a start with ERROR_INTERNAL_ERROR while its
  // server is busy with other processes; the same start then succeeds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    started = CreateProcessW(WideFromUtf8(program).c_str(), wide_line.data(), nullptr,
                             nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                             working_directory.empty() ? nullptr : working_directory.c_str(),
                             &startup, &process);
    launch_error = started ? 0 : GetLastError();
    if (started || launch_error != ERROR_INTERNAL_ERROR) break;
    Sleep(100);
  }
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
  if (!started) {
    ProcessResult failed = NotStarted("CreateProcessW", launch_error);
    if (out_read != nullptr) CloseHandle(out_read);
    CloseHandle(err_read);
    return failed;
  }
  std::thread err_reader(Drain, err_read, &result.err);
  std::thread out_reader;
  if (out_read != nullptr) out_reader = std::thread(Drain, out_read, &result.out);
  DWORD wait = options.timeout_seconds == 0 ? INFINITE : options.timeout_seconds * 1000;
  bool stopped = WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT;
  if (stopped) {
    // Its end closes the pipes, and so ends the readers.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  if (out_reader.joinable()) out_reader.join();
  err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  if (stopped) {
    result.err += "test harness: still running after " +
                  std::to_string(options.timeout_seconds) + " s, stopped";
    result.exit_code = -1;
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (out_read != nullptr) CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

// Wine counts no handle for GetProcessHandleCount, and its list of every
// handle of the system can hang other programs that start or end while it
// is read; so the handles are found one by one. Handle values are given out
// lowest first, 4 apart: past the last in use, a long run of values is free.
// Only those of files and directories count (an enumeration holds one of
// its directory): the thread library makes events and semaphores of its own
// when threads first wait, and keeps some for good.
std::size_t OpenHandleCount() {
  constexpr ULONG_PTR kStep = 4;
  constexpr ULONG_PTR kFreeRun = 512;
  std::size_t count = 0;
  ULONG_PTR free_run = 0;
  for (ULONG_PTR value = kStep; free_run < kFreeRun; value += kStep) {
    HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) {
      ++free_run;
      continue;
    }
    free_run = 0;
    count += GetFileType(handle) == FILE_TYPE_DISK;
  }
  return count;
}

}  // namespace ferrit::test
