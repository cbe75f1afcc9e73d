#include "core/environment.hpp"

#include <cstdlib>

namespace tarvo {

std::optional<std::filesystem::path> user_profile_dir() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        if (const char* value = std::getenv(name)) {
            return std::filesystem::path(value);
        }
    }
    return std::nullopt;
}

}  // namespace tarvo
