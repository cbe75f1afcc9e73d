#include "platform/linux/main_thread.hpp"

#include <glib.h>
#include <unistd.h>

#include <memory>

namespace tarvo::platform::linux_gtk {

namespace {
// GTK lives on the process's first thread.
bool is_process_main_thread() { return ::gettid() == ::getpid(); }

gboolean run_once(gpointer data) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
    (*fn)();
    return G_SOURCE_REMOVE;
}
}  // namespace

void post_to_main(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    if (on_main_thread() || is_process_main_thread()) {
        // g_main_context_invoke runs at once on the owning thread, else queues an idle source.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, boxed, nullptr);
        return;
    }
    // From any other thread always queue: g_main_context_invoke would run `fn` right on
    // that thread whenever the main loop is not running at that moment.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, boxed, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace tarvo::platform::linux_gtk
