// Starting another process of the running program without waiting for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Starts the running program's own file (/proc/self/exe, so a renamed or removed
// file still works) with argv[0] = name and the one argument text, inheriting the
// environment and the standard streams and no other descriptor. Returns 0, or the
// errno of the failure.
// Never waits for the child: the caller arranges its reaping (see the worker).
int StartOwnProgram(std::string_view name, std::string_view argument);

// Starts the program file at `path` with argv[0] = name and the one argument text,
// without waiting, with the standard signal dispositions and an empty signal mask,
// inheriting the environment and the standard streams and no other descriptor.
// Returns 0 and the child's process id in *pid, or the errno of the failure (EAGAIN:
// out of processes for now; ENOENT, EACCES, ENOEXEC: the file cannot be run). The
// caller reaps the child with ReapEnded.
int StartProgram(const std::string& path, std::string_view name, std::string_view argument, int* pid);

// Reaps each child of `children` that has ended and removes it from the list;
// never blocks. Children that are not this process's any more are dropped too.
void ReapEnded(std::vector<int>& children);

} // namespace vorlan
