#pragma once
// Opening the file a job reads: a picked plain file or a container.

#include <expected>
#include <filesystem>
#include <string>

#include "storage/file_handle.hpp"

namespace tarvo::engine {

// Opens `path` for reading, never blocking, and keeps it only when it is a regular file. A
// folder fails with the system's text for EISDIR, a named pipe with that for ESPIPE and any
// other kind of file (a device) with that for EINVAL: each would pass open(2) and then fail,
// hang or never end at its reads. The descriptor given back blocks on reads as usual.
[[nodiscard]] std::expected<storage::UniqueFd, std::string> open_regular_file(const std::filesystem::path& path);

}  // namespace tarvo::engine
