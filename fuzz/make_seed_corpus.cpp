// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
// the test builders: good and broken version blocks, PE images of both
// kinds, and small ELF images. Run by scripts/fuzz-seeds.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/elf_builder.h"
#include "tests/support/pe_builder.h"

namespace fs = std::filesystem;
using namespace ferrit::test;

namespace {

void Write(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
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
            BuildElfImage(wide, big, ".ferrit.version", BuildVersionBlock({})).bytes);
    }
  }
  return 0;
}
