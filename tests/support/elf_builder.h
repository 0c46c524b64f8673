// Small ELF images made by the tests: headers, a section-name table and one
// named section, in either class and byte order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrit::test {

struct ElfImage {
  std::string bytes;
  std::size_t section_headers = 0;  // offset of the section header table
  std::size_t header_size = 0;      // size of one section header
  std::size_t section = 0;          // offset of the named section's data
};

// An image with three sections: the null section, the section names and
// `name` holding `data`.
ElfImage BuildElfImage(bool wide, bool big_endian, std::string_view name,
                       std::string_view data);

}  // namespace ferrit::test
