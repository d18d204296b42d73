// Small POSIX file helpers shared by the list file, the ping log and the worker.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/types.h>

namespace vorlan {

// Writes every byte, retrying short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);

// Everything the descriptor yields up to its end, retrying EINTR; a read error ends
// it as the end would. Stops reading once more than `limit` bytes have come.
std::string ReadAll(int fd, size_t limit = std::string::npos);

// Opens `path` for reading without blocking (O_NONBLOCK: a FIFO there neither
// blocks the open nor a read, a terminal is never made the controlling one) and
// checks that the file opened is a regular one. The descriptor, or -1 with errno
// set: that of the open, EISDIR for a folder, EINVAL for a FIFO, device or
// socket. The caller closes it. `flags` and `mode` are open's (for writing, or
// O_CREAT with a mode); close-on-exec, O_NONBLOCK and O_NOCTTY are always added.
int OpenRegularFile(const std::string& path, int flags = O_RDONLY, mode_t mode = 0);

// The whole of the regular file at `path`, opened by OpenRegularFile; nothing,
// with errno set, when it cannot be opened, is no regular file or holds more
// than `limit` bytes (EFBIG). At most `limit` + 1 bytes are ever read.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit);

// Replaces what the regular file at `path` holds with `text` (made with `mode`
// where it is missing), opened by OpenRegularFile; false when it cannot be
// opened, is no regular file or cannot be written. For a setting's few lines.
bool WriteRegularFile(const std::string& path, std::string_view text, mode_t mode = 0600);

// What a user is told of the errno of OpenRegularFile or ReadRegularFile: the
// system's text, or "it is not a regular file" for EINVAL and EISDIR.
std::string FileReadFaultText(int code);

} // namespace vorlan
