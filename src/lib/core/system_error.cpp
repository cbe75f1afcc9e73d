#include "core/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace tarvo {

std::string system_error_text(int error_code) {
    char buffer[256];
    // GNU strerror_r: returns a pointer to the message, which may or may not be `buffer`.
    const char* message = ::strerror_r(error_code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_code) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace tarvo
