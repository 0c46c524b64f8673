// Removal of roots that name the same directory, and the root block.
#pragma once

#include "report/output.h"
#include "roots/root_list.h"

namespace ferrit {

// Whether two root texts name the same directory: their full paths, each
// with one trailing separator, compared as SamePathText does. A root whose
// full path cannot be formed equals no other.
bool SameRootDirectory(const char* a, const char* b);

// Removes every later root that names the same directory as an earlier
// one; the kept roots keep their spelling and order.
void RemoveDuplicateRoots(RootList& roots);

// "Search roots:" and then each root as written, one per line.
void PrintRootList(const RootList& roots, Output& output);

}  // namespace ferrit
