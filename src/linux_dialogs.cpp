// The file dialogs the shipped program hands to its commands. A test build links another
// definition here (scripted answers) and is otherwise the same program.
#include "platform/linux/linux_platform.hpp"
#include "shell/run.hpp"

std::shared_ptr<tarvo::platform::FileDialogs> tarvo::shell::program_file_dialogs() {
    return platform::linux_gtk::make_linux_file_dialogs();
}
