// Forced first into every C++ translation unit built by GCC 12: its -Wrestrict
// reports overlapping copies inside libstdc++'s std::string that cannot happen
// (a literal joined to a temporary string, `"=" + std::string(text)`, at -O3),
// from the headers' own code inlined into ours. The string headers are read once
// here with that warning ignored, so a report whose place is in them is dropped,
// while a copy that overlaps in this project's own code is still reported.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
