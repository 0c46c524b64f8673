#include <windows.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "tests/support/process.h"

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

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The environment block of the started program: ours with the overrides.
std::string EnvironmentBlock(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::map<std::string, std::string> variables;  // upper-cased name -> "Name=value"
  char* strings = GetEnvironmentStringsA();
  for (const char* p = strings; *p != '\0'; p += std::strlen(p) + 1) {
    std::string entry(p);
    std::size_t equals = entry.find('=', 1);
    if (equals == std::string::npos) continue;
    variables[Upper(entry.substr(0, equals))] = entry;
  }
  FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : overrides) {
    if (value.empty())
      variables.erase(Upper(name));
    else
      variables[Upper(name)] = name + "=" + value;
  }
  std::string block;
  for (const auto& [key, entry] : variables) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

void Drain(HANDLE pipe, std::string* sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    sink->append(buffer, got);
}

}  // namespace

std::string FerritProgram() {
  char path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string self(path, length);
  return self.substr(0, self.find_last_of("\\/") + 1) + "ferrit.exe";
}

ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return result;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) return result;
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                                  OPEN_EXISTING, 0, nullptr);

  std::string line;
  AppendQuoted(line, program);
  for (const std::string& argument : arguments) {
    line += ' ';
    AppendQuoted(line, argument);
  }
  std::string environment = EnvironmentBlock(options.environment);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessA(
      program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
      environment.data(),
      options.working_directory.empty() ? nullptr
                                        : options.working_directory.c_str(),
      &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    return result;
  }
  std::thread err_reader(Drain, err_read, &result.err);
  Drain(out_read, &result.out);
  err_reader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

std::size_t OpenHandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

}  // namespace ferrit::test
