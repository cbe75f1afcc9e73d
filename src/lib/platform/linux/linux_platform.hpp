#pragma once
// The Linux desktop implementations of the platform services, for the shell to hand to
// the commands.

#include <memory>

#include "platform/dialogs.hpp"
#include "platform/opener.hpp"

namespace tarvo::platform::linux_gtk {

// GtkFileChooserNative dialogs (the desktop portal where one is in use, else GTK's own
// dialog). Needs gtk_init() and a running GTK main loop on the main thread.
[[nodiscard]] std::shared_ptr<FileDialogs> make_linux_file_dialogs();

// Opens through GIO's default handler for the file's URI; needs no main loop.
[[nodiscard]] std::shared_ptr<SystemOpener> make_linux_opener();

}  // namespace tarvo::platform::linux_gtk
