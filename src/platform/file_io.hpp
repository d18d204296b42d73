// Small POSIX file helpers shared by the list file and the ping log.
#pragma once

#include <string_view>

namespace vorlan {

// Writes every byte, retrying short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);

} // namespace vorlan
