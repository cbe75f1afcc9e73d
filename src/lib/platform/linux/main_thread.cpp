#include "platform/linux/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace tarvo::platform::linux_gtk {

namespace {
gboolean run_once(gpointer data) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
    (*fn)();
    return G_SOURCE_REMOVE;
}
}  // namespace

void post_to_main(std::function<void()> fn) {
    // g_main_context_invoke runs at once on the owning thread, else queues an idle source.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                               new std::function<void()>(std::move(fn)), nullptr);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace tarvo::platform::linux_gtk
