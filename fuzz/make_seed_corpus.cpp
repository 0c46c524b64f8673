// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/): from
// the test builders good and broken version blocks, PE images of both kinds
// and small ELF images; and short texts for the command line, the path
// operations and the wildcard matcher. Run by scripts/fuzz-seeds.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/support/elf_builder.h"
#include "tests/support/pe_builder.h"
#include "version/own_version_section.h"

namespace fs = std::filesystem;
using namespace ferrit::test;

namespace {

// Writes one seed as a file in its target's folder, making the folder when it is missing. A file
// of the same name is replaced, so names must differ within a target; files whose names have left
// the tables stay behind.
void Write(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  // Binary mode keeps a line-feed byte from becoming two bytes on Windows.
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Texts joined with NUL bytes, as the text targets split their input.
std::string Joined(std::initializer_list<std::string> parts) {
  std::string bytes;
  bool first = true;
  for (const std::string& part : parts) {
    // The flag, not bytes.empty(), tells the first part: {"", ""} must give one NUL, which
    // command_line_fuzz splits back into two empty arguments. With bytes.empty() the separator
    // would be lost.
    if (!first) bytes += '\0';
    bytes += part;
    first = false;
  }
  return bytes;
}

void WriteTextSeeds(const fs::path& corpus) {
  // Command lines: a leading byte (the extra bad index), then the arguments.
  const struct {
    const char* name;
    // The target reads this byte as a signed 8-bit number, so -1 and -128 arrive as negative
    // indexes, and 127 lies past the last argument.
    char index;
    // The listed strings live as long as the table they initialize, so a list must not be kept
    // beyond this function.
    std::initializer_list<std::string> arguments;
  } command_lines[] = {
      {"patterns-only", 1, {"*.exe"}},
      {"root-and-patterns", 2, {"src", "*.h;*.hpp"}},
      {"options", 3, {"-s", "-d", "-T", "--dirs", "--files", "-0x1A", "-r/a;/b", "*"}},
      {"environment", 0, {"-e", "PATH"}},
      {"third-positional", 5, {"a", "b", "c"}},
      {"illegal-pattern", -1, {"a/b:c\\d"}},
      {"two-sources", 9, {"-w", "-p", "x"}},
      {"help-after-fault", 127, {"-z", "-?", "--version"}},
      {"limits", -128, {"-08", "-4294967296", "-010", "-5k", "x"}},
      {"bare-r", 2, {"-r", "/tmp", "*.txt"}},
      {"empty", 1, {"", ""}},
  };
  // Built from a count and a character, the leading byte survives even as the 0 of "environment".
  for (const auto& c : command_lines)
    Write(corpus / "command_line_fuzz", c.name,
          std::string(1, c.index) + Joined(c.arguments));

  // Relative paths: style and base flags, then path and base.
  std::string deep_base = "/r";
  // Gives 2 + 300 * 21 = 6302 bytes, more than Linux's PATH_MAX of 4096. As the base for
  // "/r/x.txt" it shares only "r", so the expected result is "../" 300 times, then "x.txt": 905
  // characters.
  for (int level = 0; level < 300; ++level) deep_base += "/" + std::string(20, 'd');
  const struct {
    const char* name;
    char flags;  // 1: Windows style, 2: no base
    std::string path, base;
  } relative_paths[] = {
      {"posix-below", 0, "/work/src/util/a.txt", "/work"},
      {"posix-sibling", 0, "/work/src/a.txt", "/work/doc"},
      {"posix-prefix-name", 0, "/work/Subway/a.txt", "/work/Sub"},
      {"posix-itself", 0, "/work/doc", "/work/doc"},
      {"posix-backslash-names", 0, "/t/a\\bd/x", "/t/a\\bc"},
      {"posix-colon-name", 0, "/:q/f", "/:q"},
      {"posix-deep-base", 0, "/r/x.txt", deep_base},
      {"windows-case", 1, "C:\\WORK\\Src\\A.txt", "c:\\work"},
      {"windows-drives", 1, "D:\\Work\\a.txt", "C:\\Work"},
      {"windows-up", 1, "C:\\Work\\a.txt", "C:\\Work\\doc\\old"},
      {"no-base", 2, "/work/a.txt", ""},
  };
  for (const auto& c : relative_paths)
    Write(corpus / "relative_path_fuzz", c.name,
          std::string(1, c.flags) + Joined({c.path, c.base}));

  // Full paths: the name.
  const struct {
    const char* name;
    std::string text;
  } full_paths[] = {
      {"absolute-dots", "/a/./b/../c"},
      {"relative", "x/y/*.*"},
      {"trailing", "/a/b/"},
      {"above-root", "/../../x"},
      {"quoted", "\"/tmp/dir\""},
      {"quotes-inside", "a\"b\""},
      {"dot", "."},
      {"repeated-separators", "//a///b//"},
      {"beyond-path-max", deep_base + "/../x/./y"},
  };
  for (const auto& c : full_paths) Write(corpus / "full_path_fuzz", c.name, c.text);

  // Wildcards: pattern, then name.
  const struct {
    const char* name;
    // The target matches each pair twice, as bytes and as UTF-8. "?.txt" fits the name of
    // "utf8-question" only as UTF-8, where its first three bytes are one character. In
    // "many-stars" the name has no "z", so a matcher that backtracks over each star would try a
    // huge number of splits before failing.
    std::string pattern, name_text;
  } wildcards[] = {
      {"star-dot-star", "*.*", "readme"},
      {"extension", "*.txt", "a.txt"},
      {"question", "a?c", "abc"},
      {"no-extension", "*.", "Makefile"},
      {"optional-extension", "report.*", "report"},
      {"stars", "a*b*c", "aXbYbZc"},
      {"brackets", "a[1].txt", "a[1].txt"},
      {"bytes", "*\xff?", "\xfe\xff\x01"},
      {"many-stars", std::string(60, '*') + "z", std::string(200, 'a')},
      {"utf8-question", "?.txt", "\xe6\x96\x87.txt"},
      {"utf8-star-question", "*??", "x\xf0\x9f\x98\x80"},
      {"utf8-cut", "\xc3?", "\xc3\xa4\xe6\x96"},
  };
  for (const auto& c : wildcards)
    Write(corpus / "wildcard_fuzz", c.name, Joined({c.pattern, c.name_text}));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path corpus = argc > 1 ? argv[1] : "fuzz/corpus";
  const struct {
    const char* name;
    ChildOrder order;
    BlockFault fault;
  } blocks[] = {
      {"string-var", ChildOrder::StringThenVar, BlockFault::None},
      {"var-string", ChildOrder::VarThenString, BlockFault::None},
      {"unknown-first", ChildOrder::UnknownFirst, BlockFault::None},
      {"zero-length-child", ChildOrder::StringThenVar, BlockFault::ZeroLengthChild},
      {"child-past-end", ChildOrder::StringThenVar, BlockFault::ChildPastEnd},
      {"fixed-info-cut", ChildOrder::StringThenVar, BlockFault::FixedInfoPastEnd},
      {"short-root-value", ChildOrder::StringThenVar, BlockFault::ShortRootValue},
      {"zero-root-length", ChildOrder::StringThenVar, BlockFault::ZeroRootLength},
  };
  for (const auto& b : blocks) {
    VersionBlockOptions options;
    options.file_version = {5, 1, 2600, 2180};
    options.order = b.order;
    options.fault = b.fault;
    const std::string block = BuildVersionBlock(options);
    Write(corpus / "version_block_fuzz", b.name, block);
    if (b.fault == BlockFault::None || b.fault == BlockFault::ZeroLengthChild) {
      for (PeBits bits : {PeBits::Pe32, PeBits::Pe32Plus}) {
        PeOptions pe;
        pe.bits = bits;
        pe.version_block = block;
        Write(corpus / "pe_version_fuzz",
              std::string(bits == PeBits::Pe32 ? "pe32-" : "pe64-") + b.name,
              BuildPeImage(pe).bytes);
      }
    }
  }
  Write(corpus / "pe_version_fuzz", "no-resources", BuildPeImage(PeOptions{}).bytes);

  for (bool wide : {false, true}) {
    for (bool big : {false, true}) {
      Write(corpus / "elf_section_fuzz",
            std::string(wide ? "elf64" : "elf32") + (big ? "-big" : "-little"),
            BuildElfImage(wide, big, ferrit::kOwnVersionSectionName,
                          BuildVersionBlock({}))
                .bytes);
    }
  }
  WriteTextSeeds(corpus);
  return 0;
}
