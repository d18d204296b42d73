// vorlan-scan --label: names a device by its hardware address in the scan
// history's database, which the scanner window reads too.
#pragma once

#include "cli/arguments.hpp"
#include "cli/session_linux.hpp"

namespace vorlan::cli {

// Stores the name of Options::labelHardware (or removes it when the name is "");
// the exit status: 0, or a system failure (told) when the database cannot be used.
int RunLabel(const Options& options, Session& session);

} // namespace vorlan::cli
