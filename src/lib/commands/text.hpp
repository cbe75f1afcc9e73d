#pragma once
// Paths as the page sees them: UTF-8 text.

#include <filesystem>
#include <string>

#include "core/utf8.hpp"

namespace tarvo::commands {

// A path for an answer: its bytes as text, with U+FFFD for each ill-formed sequence. The
// file itself stays at its true path.
[[nodiscard]] inline std::string path_answer_text(const std::filesystem::path& path) {
    return utf8::to_valid(path.native());
}

}  // namespace tarvo::commands
