// Paths beyond MAX_PATH (260 characters): found, shown without any prefix
// in every display mode, searched from roots that long, and read for -V,
// through the wide calls' extended-length form.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"
#include "tests/support/wide_text.h"

namespace ferrit::test {
namespace {

std::wstring Extended(const std::string& path) { return L"\\\\?\\" + WideFromUtf8(path); }

// The test's 60-character directory names, told apart by their first letter.
std::string LongName(int level) {
  return std::string(1, static_cast<char>('A' + level)) + std::string(59, 'n');
}

// 8 levels of 60-character names, each holding "file": the deeper half of
// the tree lies beyond MAX_PATH. Made and removed through the extended form,
// which the standard library's paths do not reach.
class LongPaths : public ::testing::Test {
 protected:
  static constexpr int kLevels = 8;

  void SetUp() override {
    root = tree.Path("root");
    tree.Dir("root");
    std::string path = root;
    for (int level = 0; level < kLevels; ++level) {
      path += "\\" + LongName(level);
      ASSERT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr)) << path;
      directories.push_back(path);
      Write(path + "\\file", "");
    }
    ASSERT_GT(directories.back().size(), 2u * MAX_PATH);
    VersionBlockOptions versioned;
    versioned.file_version = {5, 1, 2600, 2180};
    PeOptions options;
    options.version_block = BuildVersionBlock(versioned);
    app = BuildPeImage(options).bytes;
    Write(directories.back() + "\\app.exe", app);
  }
  void TearDown() override {
    for (int level = kLevels - 1; level >= 0; --level) {
      DeleteFileW(Extended(directories[level] + "\\file").c_str());
      DeleteFileW(Extended(directories[level] + "\\app.exe").c_str());
      RemoveDirectoryW(Extended(directories[level]).c_str());
    }
  }

  static void Write(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(kFixedFileTime);
    time.dwHighDateTime = static_cast<DWORD>(kFixedFileTime >> 32);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    ASSERT_EQ(content.size(), written);
  }

  // The files of levels [from, kLevels), each as `form` shows its path.
  template <typename Form>
  std::string Files(Form form, int from = 0) const {
    std::vector<std::string> lines;
    for (int level = from; level < kLevels; ++level)
      lines.push_back(form(directories[level] + "\\file"));
    return Lines(lines);
  }
  static std::string Below(const std::string& directory, const std::string& path) {
    return path.substr(directory.size() + 1);
  }

  TempTree tree;
  std::string root;
  std::vector<std::string> directories;  // full paths, top down
  std::string app;
};

TEST_F(LongPaths, EveryFileAndDirectoryInEveryDisplayMode) {
  auto full = [](const std::string& path) { return path; };
  auto below_root = [&](const std::string& path) { return Below(root, path); };
  ExpectRun(Ferrit({"-s", root, "file"}), Files(full));
  ExpectRun(Ferrit({"-s", "-T", root, "file"}), Files(below_root));
  ExpectRun(Ferrit({"-s", "-f", root, "file"}),
            Files([](const std::string&) { return std::string("file"); }));
  ExpectRun(Ferrit({root, "file"}),
            Files([](const std::string& path) { return VerboseLine("-----A--", 0, path); }));
  ExpectRun(Ferrit({"-s", "--dirs", root, "*"}), Lines(directories));
  std::vector<std::string> marked;
  for (const std::string& directory : directories) marked.push_back(directory + "\\");
  ExpectRun(Ferrit({"-s", "-m", "--dirs", root, "*"}), Lines(marked));
  // Relative to the current directory, and from a root named relative to
  // it: the relative forms grow as long as the paths.
  ProcessOptions at_root;
  at_root.working_directory = root;
  ExpectRun(Ferrit({"-s", "-t", "-r", LongName(0), "file"}, at_root), Files(below_root));
  ExpectRun(Ferrit({"-s", "-T", "-r", LongName(0), "file"}, at_root),
            Files([&](const std::string& path) { return Below(directories[0], path); }));
}

TEST_F(LongPaths, RootsBeyondTheLimit) {
  const std::string& deep = directories[6];
  ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  auto full = [](const std::string& path) { return path; };
  ExpectRun(Ferrit({"-d", "-s", deep, "file"}),
            "Search roots:" + Newline() + " " + deep + Newline() + Files(full, 6));
  // Written with '/', and as a directory searched alone.
  std::string slashed = deep;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  ExpectRun(Ferrit({"-s", "-R", slashed, "file"}), Lines({deep + "\\file"}));
  ExpectRun(Ferrit({"-s", "-R", "--dirs", deep, "."}), Lines({deep}));
}

TEST_F(LongPaths, VersionOfAProgramBeyondTheLimit) {
  ExpectRun(Ferrit({"-V", root, "*.exe"}),
            Lines({VerboseVersionLine("5.1.2600.2180", "-----A--", app.size(),
                                      directories.back() + "\\app.exe")}));
}

}  // namespace
}  // namespace ferrit::test
