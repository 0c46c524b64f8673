// Files and directories whose names the system reserves for devices (CON,
// NUL, AUX, PRN, COM1, LPT1, with or without an extension), as a tree from
// Linux, a share or a checkout may hold them: each is the entry its
// directory lists, read for -V as that file and never opened as the device
// (a serial port can hang the run, the console waits for input), and a
// pattern that spells such a name finds only what the directory lists.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"
#include "tests/support/wide_text.h"

namespace ferrit::test {
namespace {

// Each run ends within a second; a run that opens a device may never end.
constexpr unsigned kTimeoutSeconds = 120;

// The output's lines, sorted: Windows gives entries in the file system's
// order.
std::vector<std::string> SortedLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find(Newline(), start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + Newline().size();
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class DeviceNames : public ::testing::Test {
 protected:
  void SetUp() override {
    VersionBlockOptions versioned;
    versioned.file_version = {2, 7, 18, 1};
    PeOptions pe;
    pe.version_block = BuildVersionBlock(versioned);
    image = BuildPeImage(pe).bytes;
    MakeDirectory("COM2");
    for (const char* name : {"COM1", "aux.txt", "CON"}) Write(name, "");
    Write("NUL.dll", image);
    Write("LPT1.exe", image);
    Write("COM2\\prn", "");
    Write("COM2\\con.exe", image);
    SetFixedTime("COM2", FILE_FLAG_BACKUP_SEMANTICS);
  }
  void TearDown() override {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
      std::wstring path = Extended(*made);
      if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
    }
  }

  std::string P(const std::string& relative) const { return tree.Path(relative); }

  ProcessResult Run(const std::vector<std::string>& arguments) const {
    ProcessOptions options;
    options.timeout_seconds = kTimeoutSeconds;
    return Ferrit(arguments, options);
  }

  TempTree tree;
  std::string image;

 private:
  // Made, timed and removed through the extended form, in which the system
  // takes every name as written: the C++ library's paths name the devices.
  std::wstring Extended(const std::string& relative) const {
    return L"\\\\?\\" + WideFromUtf8(P(relative));
  }
  void MakeDirectory(const std::string& relative) {
    ASSERT_TRUE(CreateDirectoryW(Extended(relative).c_str(), nullptr)) << relative;
    made_.push_back(relative);
  }
  void Write(const std::string& relative, const std::string& content) {
    HANDLE file = CreateFileW(Extended(relative).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << relative;
    made_.push_back(relative);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(content.size(), written) << relative;
    SetFixedTime(relative, 0);
  }
  void SetFixedTime(const std::string& relative, DWORD flags) {
    HANDLE handle = CreateFileW(Extended(relative).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle) << relative;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(kFixedFileTime);
    time.dwHighDateTime = static_cast<DWORD>(kFixedFileTime >> 32);
    SetFileTime(handle, nullptr, nullptr, &time);
    CloseHandle(handle);
  }

  std::vector<std::string> made_;
};

TEST_F(DeviceNames, VersionColumnReadsEachListedFileAndTheRunEnds) {
  const std::string none;
  const std::string version = "2.7.18.0001";
  std::vector<std::string> expected = {
      VerboseVersionLine(none, "-----A--", 0, P("COM1")),
      VerboseVersionLine(none, "-----A--", 0, P("aux.txt")),
      VerboseVersionLine(none, "-----A--", 0, P("CON")),
      VerboseVersionLine(version, "-----A--", image.size(), P("NUL.dll")),
      VerboseVersionLine(version, "-----A--", image.size(), P("LPT1.exe")),
      VerboseVersionLine(none, "-----A--", 0, P("COM2\\prn")),
      VerboseVersionLine(version, "-----A--", image.size(), P("COM2\\con.exe")),
  };
  std::sort(expected.begin(), expected.end());
  ProcessResult result = Run({"-V", tree.Path(), "*"});
  EXPECT_EQ(expected, SortedLines(result.out));
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
}

TEST_F(DeviceNames, PatternsThatNameDevicesFindOnlyListedEntries) {
  const std::string root = tree.Path();
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      // No entry is named "nul" (only "NUL.dll"): nothing, in a tree and in
      // one directory, succinct or verbose (no entry of 1601 stands in).
      {{"-s", "-r" + root, "nul"}, {}},
      {{"-s", "-R", root, "nul"}, {}},
      {{"-R", root, "nul;com3;lpt1.dll;conout$"}, {}},
      // Entries that are there, as the listing spells them, pattern by
      // pattern, under their directory's path.
      {{"-s", "-R", root, "CON;nul.dll;com1"}, {P("CON"), P("NUL.dll"), P("COM1")}},
      {{"-s", root, "con.exe;prn"}, {P("COM2\\con.exe"), P("COM2\\prn")}},
      {{"-R", root, "aux.txt"}, {VerboseLine("-----A--", 0, P("aux.txt"))}},
      {{"-s", "--dirs", "-R", root, "com2"}, {P("COM2")}},
      {{"-s", "--dirs", "-R", P("COM2"), "."}, {P("COM2")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ExpectRun(Run(c.arguments), Lines(c.lines));
  }
}

}  // namespace
}  // namespace ferrit::test
