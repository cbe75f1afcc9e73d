#pragma once
// Payloads keep their key order, so picked-file and progress records reach the page with their
// keys in the order they were built.
// Between the page and the native side: routes every invocation (plugin commands through the
// capability list, everything else to the program's dispatcher) and delivers events.
// Nothing here touches GTK; the window supplies the script runner and the main-thread poster.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "core/event_sink.hpp"
#include "shell/capability.hpp"

namespace tarvo::shell {

using Poster = std::function<void(std::function<void()>)>;
using ScriptRunner = std::function<void(const std::string& script)>;

// The page's event listeners, and the EventSink the engine and the commands emit through.
// Listeners are kept and events delivered on the main thread only; emit() may be called
// from any thread and hops there through the poster.
class EventHub final : public EventSink {
public:
    explicit EventHub(Poster post_to_main, ScriptRunner run_in_page = {})
        : post_(std::move(post_to_main)), run_(std::move(run_in_page)) {}

    // Main thread: where delivered events are run (the window's web view, once it exists).
    void attach(ScriptRunner run_in_page) { run_ = std::move(run_in_page); }

    // Main thread.
    [[nodiscard]] std::uint64_t listen(std::string event, std::uint64_t callback);
    bool unlisten(std::uint64_t listener_id);
    void clear();  // a new document: its listeners are gone
    void deliver(const std::string& event, const nlohmann::ordered_json& payload);

    // Any thread. A payload that is not JSON is dropped: it would otherwise be run as script.
    void emit(std::string_view event, const std::string& json_payload) override;

    [[nodiscard]] std::size_t listener_count() const { return listeners_.size(); }

private:
    struct Listener {
        std::string event;
        std::uint64_t callback;
    };
    Poster post_;
    ScriptRunner run_;
    std::map<std::uint64_t, Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

// Event names: letters, digits and "-", "/", ":", "_".
[[nodiscard]] bool valid_event_name(std::string_view name);

// How deep a plugin command's arguments may nest, counting the arguments object itself.
inline constexpr std::size_t kPluginArgsMaxDepth = 128;

// Whether no array or object in the JSON text opens more than `max_depth` levels deep
// (brackets inside strings do not count). The text need not be valid JSON.
[[nodiscard]] bool json_nesting_within(std::string_view text, std::size_t max_depth);

// The text under `key` of `object`; `fallback` when `object` is no object, or the key is
// absent or holds no text.
[[nodiscard]] std::string text_field(const nlohmann::ordered_json& object, std::string_view key,
                                     std::string fallback);

// What "dialog|message" shows; every field that is absent or of another type takes its default.
struct MessageDialogRequest {
    std::string message;               // ""
    std::optional<std::string> title;  // the dialog's own title
    std::string kind;                  // "info"; "warning" and "error" are the others
    std::string buttons;               // "Ok"; "OkCancel" and "YesNo" are the others
};
[[nodiscard]] MessageDialogRequest read_message_dialog_request(const nlohmann::ordered_json& args);

using PluginHandler = std::function<void(const nlohmann::ordered_json& args, std::shared_ptr<commands::Responder> reply)>;
using AppDispatcher = std::function<bool(const commands::CommandEnv&, commands::Invocation)>;

class Bridge {
public:
    // Until an invoke handler is installed, every name that is no plugin command is not found.
    Bridge() = default;
    explicit Bridge(commands::CommandEnv env, AppDispatcher dispatch = commands::dispatch_app_command)
        : env_(std::move(env)), dispatch_(std::move(dispatch)) {}

    // The handler of the program's own commands, with what it hands to each of them.
    void set_invoke_handler(commands::CommandEnv env, AppDispatcher dispatch) {
        env_ = std::move(env);
        dispatch_ = std::move(dispatch);
    }

    // The access authority arrives with the application context; until then no plugin
    // command is allowed.
    void set_authority(std::shared_ptr<const AccessAuthority> authority) { authority_ = std::move(authority); }
    [[nodiscard]] const std::shared_ptr<const AccessAuthority>& authority() const { return authority_; }

    // `plugin_command` without the "plugin:" prefix, e.g. "event|listen".
    void add_plugin_command(std::string plugin_command, PluginHandler handler);

    // One invocation from the page, on the main thread: the command name and its arguments
    // as the page's JSON text. The name is taken whole, NUL characters included.
    void invoke(const std::string& name, std::string args_text, const CallSite& site,
                std::shared_ptr<commands::Responder> reply);

    [[nodiscard]] const commands::CommandEnv& env() const { return env_; }

private:
    std::shared_ptr<const AccessAuthority> authority_;
    commands::CommandEnv env_;
    AppDispatcher dispatch_;
    std::map<std::string, PluginHandler, std::less<>> plugins_;
};

// The event plugin's four commands on `hub`.
void add_event_plugin(Bridge& bridge, EventHub& hub, std::string window_label);

}  // namespace tarvo::shell
