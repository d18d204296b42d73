// Small POSIX file helpers shared by the list file, the ping log and the worker.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

// Writes every byte, retrying short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);

// Everything the descriptor yields up to its end, retrying EINTR; a read error ends
// it as the end would. Stops reading once more than `limit` bytes have come.
std::string ReadAll(int fd, size_t limit = std::string::npos);

} // namespace vorlan
