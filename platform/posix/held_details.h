// The details of the entries a walk will show in verbose lines, examined by
// a reader ahead of the walk (listing_read.cpp asks, find.cpp examines).
#pragma once

#include "platform/platform.h"

namespace ferrit::platform {

// Examines, relative to `descriptor`, every entry of `listing` that one of
// the plan's patterns will hand out with its full details, and holds what
// each showed beside it. Nothing is held unless the plan asks for details.
void HoldDetails(int descriptor, const EnumerationPlan& plan, Listing& listing);
// The same for the entries [first, last) of a listing PrepareHeldDetails
// made room in.
void HoldDetails(int descriptor, const EnumerationPlan& plan, Listing& listing,
                 std::size_t first, std::size_t last);

}  // namespace ferrit::platform
