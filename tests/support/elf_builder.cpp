#include "tests/support/elf_builder.h"

#include <cstdint>

namespace ferrit::test {
namespace {

class Writer {
 public:
  explicit Writer(bool big_endian) : big_endian_(big_endian) {}
  void Put(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      // Big-endian puts the highest byte first: 62 in two bytes uses shifts 8 and 0 and gives 00
      // 3E, little-endian gives 3E 00. Widths must stay within 8, the size of the value.
      int shift = 8 * (big_endian_ ? width - 1 - i : i);
      bytes += static_cast<char>((value >> shift) & 0xFF);
    }
  }
  void Align(std::size_t alignment) {
    while (bytes.size() % alignment != 0) bytes += '\0';
  }
  std::string bytes;

 private:
  bool big_endian_;
};

}  // namespace

ElfImage BuildElfImage(bool wide, bool big_endian, std::string_view name,
                       std::string_view data) {
  const int word = wide ? 8 : 4;
  const std::size_t header_size = wide ? 64 : 52;
  const std::string names = std::string("\0.shstrtab\0", 11) + std::string(name) + '\0';
  const std::size_t names_offset = header_size;
  const std::size_t data_offset = names_offset + names.size();
  const std::size_t table = (data_offset + data.size() + 7) / 8 * 8;

  Writer w(big_endian);
  w.bytes = "\177ELF";
  w.bytes += static_cast<char>(wide ? 2 : 1);
  w.bytes += static_cast<char>(big_endian ? 2 : 1);
  w.bytes += '\1';  // version
  w.bytes.resize(16, '\0');
  w.Put(1, 2);              // relocatable file
  w.Put(wide ? 62 : 3, 2);  // x86-64 or i386
  w.Put(1, 4);              // version
  w.Put(0, word);           // entry
  w.Put(0, word);           // program headers: none
  w.Put(table, word);       // section headers
  w.Put(0, 4);              // flags
  w.Put(header_size, 2);
  w.Put(0, 2);  // program header size and count
  w.Put(0, 2);
  w.Put(wide ? 64 : 40, 2);  // section header size
  w.Put(3, 2);               // sections
  w.Put(1, 2);               // the names are section 1
  w.bytes += names;
  w.bytes += data;
  w.Align(8);

  auto section = [&](std::uint32_t name_at, std::uint32_t type, std::uint64_t offset,
                     std::uint64_t size) {
    w.Put(name_at, 4);
    w.Put(type, 4);
    w.Put(0, word);  // flags
    w.Put(0, word);  // address
    w.Put(offset, word);
    w.Put(size, word);
    w.Put(0, 4);  // link, info
    w.Put(0, 4);
    w.Put(1, word);  // alignment
    w.Put(0, word);  // entry size
  };
  section(0, 0, 0, 0);
  section(1, 3, names_offset, names.size());  // string table
  section(11, 1, data_offset, data.size());   // program data
  ElfImage image;
  image.bytes = std::move(w.bytes);
  image.section_headers = table;
  image.header_size = wide ? 64 : 40;
  image.section = data_offset;
  return image;
}

}  // namespace ferrit::test
