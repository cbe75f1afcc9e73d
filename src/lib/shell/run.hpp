#pragma once
// The native start-up: wires the shell together and hands the main thread to its event loop.

#include <expected>
#include <memory>
#include <string>

#include "platform/dialogs.hpp"
#include "platform/opener.hpp"

#include "shell/app_context.hpp"
#include "shell/asset_table.hpp"

namespace tarvo::shell {

inline constexpr int kStartupFailureExitCode = 101;
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Writes "tarvo: <line>" to standard error and ends the process with exit code 101.
[[noreturn]] void fatal(const std::string& line);

// Runs build_app_context on its own thread with an 8 MiB stack and waits for it. Fails with
// the thread's reason, or with "unable to create thread with 8MiB stack".
[[nodiscard]] std::expected<AppContext, std::string> build_app_context_on_thread(const AssetTable& assets);

// The dialogs of this executable: the GTK ones in the shipped program (src/linux_dialogs.cpp).
[[nodiscard]] std::shared_ptr<platform::FileDialogs> program_file_dialogs();

// The opener of this executable: GIO's in the shipped program (src/linux_dialogs.cpp).
[[nodiscard]] std::shared_ptr<platform::SystemOpener> program_opener();

// Never returns: the process ends with status 0 as soon as the window has closed, without
// waiting for running jobs or tasks and without running exit handlers. The
// arguments are GTK's own and the "--automation" flag of a WebDriver start.
[[noreturn]] void run(int argc, char** argv);

}  // namespace tarvo::shell
