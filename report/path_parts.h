// A path taken apart into drive, directory, name and extension, and put
// back together.
#pragma once

#include <cstddef>

#include "platform/profile.h"

namespace ferrit {

// Room for one part: 255 characters and the terminator. Longer parts are cut.
inline constexpr std::size_t kPathPartCapacity = 256;

// Splits `path` into its drive ("C:"), directory (up to and including the
// last separator), name and extension (from the last dot of the final
// component, dot included; a leading dot as in ".profile" makes the whole
// component the extension). Each output, when not null, needs
// kPathPartCapacity characters and is always terminated. Returns the
// position in `path` where the name begins.
std::size_t SplitPathParts(const char* path, char* drive, char* directory,
                           char* name, char* extension);

// Joins the parts given (each may be null) into `out`, of `capacity`
// characters: the drive letter and ':', the directory with the separator of
// `style` added when it ends in none, the name, and the extension with a
// '.' added in front when it lacks one. Returns `out`, or null with `out`
// left empty when the joined path does not fit.
char* JoinPathParts(char* out, std::size_t capacity, const char* drive,
                    const char* directory, const char* name,
                    const char* extension,
                    platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
