// The file dialogs and the opener the shipped program hands to its commands. A test build
// links other definitions of both (scripted answers, a recording opener) and is otherwise the
// same program.
#include "platform/linux/linux_platform.hpp"
#include "shell/run.hpp"

std::shared_ptr<tarvo::platform::FileDialogs> tarvo::shell::program_file_dialogs() {
    return platform::linux_gtk::make_linux_file_dialogs();
}

std::shared_ptr<tarvo::platform::SystemOpener> tarvo::shell::program_opener() {
    return platform::linux_gtk::make_linux_opener();
}
