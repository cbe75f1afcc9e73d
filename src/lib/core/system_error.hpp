#pragma once
#include <string>

namespace tarvo {

// The system's own message for an error code, then " (os error N)",
// e.g. "No such file or directory (os error 2)".
[[nodiscard]] std::string system_error_text(int error_code);

// The same for the current errno.
[[nodiscard]] std::string last_system_error_text();

}  // namespace tarvo
