#pragma once
// The one piece of shared native state: picked inputs and saved outputs, keyed by token.
// Each map sits behind its own poisonable mutex; nobody holds both, and nobody calls out
// (dialogs, files, events) while holding one. Entries are only ever added.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/poison_mutex.hpp"

namespace tarvo {

// A file picked for processing; never changed after the pick.
struct LargeInput {
    std::filesystem::path path;  // exactly as the dialog returned it
    std::string name;            // file name, or "Tarvo_file"
    std::string mime;            // from the extension; "application/octet-stream" when unknown
    std::uint64_t size = 0;      // length at the moment of picking
};

using LargeInputMap = std::unordered_map<std::string, LargeInput>;
using SavedOutputMap = std::unordered_map<std::string, std::filesystem::path>;

inline constexpr const char* kStateLockError = "DESKTOP_STATE_LOCK";

struct LargeFileState {
    std::shared_ptr<PoisonableMutex<LargeInputMap>> large_inputs;
    std::shared_ptr<PoisonableMutex<SavedOutputMap>> saved_outputs;

    // Both handles over empty maps, large_inputs first.
    [[nodiscard]] static LargeFileState create();
};

}  // namespace tarvo
