// The version column of -V: versioned and unversioned files, directories,
// succinct lines, and ferrit's own file.
#include <initializer_list>
#include <string>
#include <utility>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

class VersionColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    VersionBlockOptions versioned;
    versioned.file_version = {5, 1, 2600, 2180};
    versioned.product_version = {9, 9, 9, 9};
    PeOptions pe32;
    pe32.bits = PeBits::Pe32;
    pe32.version_block = BuildVersionBlock(versioned);
    app = BuildPeImage(pe32).bytes;
    tree.FileWithContent("app.exe", app);

    versioned.file_version = {65535, 65535, 65535, 65535};
    PeOptions pe64;
    pe64.version_block = BuildVersionBlock(versioned);
    wide = BuildPeImage(pe64).bytes;
    tree.FileWithContent("wide.dll", wide);

    plain = BuildPeImage(PeOptions{}).bytes;
    tree.FileWithContent("plain.dll", plain);
    tree.FileWithContent("notes.txt", "no version here\n");
    tree.Dir("tools.dir");
  }
  std::string P(const char* name) const { return tree.Path(name); }

  TempTree tree;
  std::string app, wide, plain;
};

TEST_F(VersionColumn, ShowsFileVersionsAndBlanksElsewhere) {
  for (const auto& [pattern, expected] :
       std::initializer_list<std::pair<const char*, std::string>>{
           {"app.exe", VerboseVersionLine("5.1.2600.2180", "-----A--", app.size(), P("app.exe"))},
           {"wide.dll", VerboseVersionLine("65535.65535.65535.65535", "-----A--",
                                           wide.size(), P("wide.dll"))},
           {"plain.dll", VerboseVersionLine("", "-----A--", plain.size(), P("plain.dll"))},
           {"notes.txt", VerboseVersionLine("", "-----A--", 16, P("notes.txt"))},
       }) {
    SCOPED_TRACE(pattern);
    ExpectRun(Ferrit({"-V", "-R", tree.Path(), pattern}), Lines({expected}));
  }
  ExpectRun(Ferrit({"-V", "-R", "--dirs", tree.Path(), "tools.dir"}),
            Lines({VerboseVersionLine("", "----D---", 0, P("tools.dir"))}));
}

TEST_F(VersionColumn, SuccinctLinesHaveNoVersion) {
  ExpectRun(Ferrit({"-V", "-s", "-R", tree.Path(), "app.exe"}), Lines({P("app.exe")}));
}

TEST_F(VersionColumn, TheToolsOwnFileShowsItsVersion) {
  // ferrit's own file carries ferrit's version: its resource on Windows,
  // the section built into the program on POSIX. Its date and size vary, so
  // the line is checked against the same line without the version column.
  std::string program = FerritProgram();
  std::size_t cut = program.find_last_of("\\/");
  std::string folder = program.substr(0, cut);
  std::string name = program.substr(cut + 1);
  ProcessResult plain_run = Ferrit({"-R", folder, name});
  ASSERT_EQ(0, plain_run.exit_code);
  ASSERT_GT(plain_run.out.size(), 25u);
  std::string expected = plain_run.out.substr(0, 25) + "    1.14.04.0058 " +
                         plain_run.out.substr(25);
  ExpectRun(Ferrit({"-V", "-R", folder, name}), expected);
}

}  // namespace
}  // namespace ferrit::test
