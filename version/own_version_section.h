// The ELF section in which a program built with this code carries its own
// version block (an ELF file has no version resource). The program puts the
// block there; the version reader finds it in the file by this name.
#pragma once

#include <string_view>

// A macro as well, for the compiler's section attribute, which takes a
// literal only.
#define FERRIT_OWN_VERSION_SECTION ".ferrit.version"

namespace ferrit {

inline constexpr std::string_view kOwnVersionSectionName =
    FERRIT_OWN_VERSION_SECTION;

}  // namespace ferrit
