// Starting another process of the running program without waiting for it.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// Starts the running program's own file (/proc/self/exe, so a renamed or removed
// file still works) with argv[0] = name and the one argument text, inheriting the
// environment and the standard streams. Returns 0, or the errno of the failure.
// Never waits for the child: the caller arranges its reaping (see the worker).
int StartOwnProgram(std::string_view name, std::string_view argument);

} // namespace vorlan
