#include "core/environment.hpp"

#include <cstdlib>

namespace tarvo {

std::optional<std::filesystem::path> user_profile_dir() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        // An empty value would make every output path relative to the working folder.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return std::filesystem::path(value);
        }
    }
    return std::nullopt;
}

}  // namespace tarvo
