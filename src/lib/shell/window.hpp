#pragma once
// The one window "main" with its web view, the application's scheme and the page bridge.

#include <memory>
#include <optional>
#include <string>

#include "shell/app_context.hpp"
#include "shell/bridge.hpp"

typedef struct _JSCValue JSCValue;

namespace tarvo::shell {

// One message of the page's invoke channel, {name, args}: both texts, taken whole (a NUL
// inside them included), each lone UTF-16 surrogate in them read as U+FFFD. Nothing when the
// message has another form.
struct PageInvocation {
    std::string name;
    std::string args;
};
[[nodiscard]] std::optional<PageInvocation> read_page_invocation(JSCValue* message);

struct WindowOptions {
    bool automation = false;  // started by a WebDriver: hand the session this window's view
};

// Creates the configured window on the GTK main thread (GTK already initialised), wires the
// bridge and the events into its web view, loads the page and runs the event loop until the
// window closes.
// The dialog plugin's page-facing command: a native message box over the window.
void add_dialog_plugin(Bridge& bridge);

void run_main_window(const AppContext& context, Bridge& bridge, EventHub& hub, const WindowOptions& options);

}  // namespace tarvo::shell
