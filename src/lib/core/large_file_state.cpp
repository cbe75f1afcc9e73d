/*
 * Builds a LargeFileState whose two shared handles each own a new, empty mutex-guarded map.
 */
#include "core/large_file_state.hpp"

namespace tarvo {

LargeFileState LargeFileState::create() {
    LargeFileState state;
    state.large_inputs = std::make_shared<PoisonableMutex<LargeInputMap>>();
    state.saved_outputs = std::make_shared<PoisonableMutex<SavedOutputMap>>();
    return state;
}

}  // namespace tarvo
