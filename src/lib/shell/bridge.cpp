/*
 * Routes each call from the page and delivers events to the page. A name with the "plugin:" prefix
 * must pass the access authority, match a registered handler and pass a nesting check and a JSON
 * parse before its handler runs. Any other name goes to the program's dispatcher with the page's
 * text untouched. EventHub keeps listeners in a map ordered by id: emit() parses a payload on any
 * thread and posts delivery to the main thread, where deliver() runs one script call per matching
 * listener. add_event_plugin wires four plugin commands to a hub, and the hub must outlive the
 * bridge's handlers.
 */
#include "shell/bridge.hpp"

namespace tarvo::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
}

// Scans once and counts only brackets outside strings, failing as soon as one opens too deep. For
// example, "[[1]]" with max_depth 1 fails at the second '['.
bool json_nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash inside a string escapes the next character, so in "\"[" the quote does
            // not end the string and the '[' is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::string text_field(const ordered_json& object, std::string_view key, std::string fallback) {
    if (!object.is_object()) return fallback;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return fallback;
    return found->get<std::string>();
}

MessageDialogRequest read_message_dialog_request(const ordered_json& args) {
    MessageDialogRequest request;
    request.message = text_field(args, "message", "");
    // Unlike the other fields, an absent or non-text title stays unset instead of taking a
    // default.
    if (const auto title = args.find("title"); title != args.end() && title->is_string()) {
        request.title = title->get<std::string>();
    }
    request.kind = text_field(args, "kind", "info");
    request.buttons = text_field(args, "buttons", "Ok");
    return request;
}

// Only ASCII letters, digits and the four marks pass, so "app:ready" is accepted and "a b" fails
// at the space. Any byte outside ASCII also fails.
bool valid_event_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::uint64_t EventHub::listen(std::string event, std::uint64_t callback) {
    // Ids start at 1 and only increase; clear() does not reset the counter, so an id is never
    // handed out twice by one hub.
    const std::uint64_t id = next_id_++;
    listeners_.emplace(id, Listener{std::move(event), callback});
    return id;
}

// Returns false for an id that is unknown or already removed.
bool EventHub::unlisten(std::uint64_t listener_id) { return listeners_.erase(listener_id) > 0; }

void EventHub::clear() { listeners_.clear(); }

void EventHub::deliver(const std::string& event, const ordered_json& payload) {
    // Until a runner is attached, events are dropped rather than queued.
    if (!run_) {
        return;
    }
    // The map is ordered by id, so listeners on the same event are called in the order they
    // registered, each with its own id.
    for (const auto& [id, listener] : listeners_) {
        if (listener.event != event) {
            continue;
        }
        const ordered_json message = {{"event", event}, {"id", id}, {"payload", payload}};
        // dump() escapes every quote and control character, so the text is one JS literal.
        run_("window.__TARVO_SHELL_EVENT__(" + std::to_string(listener.callback) + ", " +
             message.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + ");");
    }
}

void EventHub::emit(std::string_view event, const std::string& json_payload) {
    // A parse without exceptions turns bad text into a discarded value instead of throwing on the
    // calling thread.
    ordered_json payload = ordered_json::parse(json_payload, nullptr, /*allow_exceptions=*/false);
    if (payload.is_discarded()) {
        return;
    }
    // The name and payload are captured by value because the caller's view may not outlive the
    // posted task; the captured `this` requires the hub to outlive every posted task.
    post_([this, name = std::string(event), payload = std::move(payload)] { deliver(name, payload); });
}

void Bridge::add_plugin_command(std::string plugin_command, PluginHandler handler) {
    // Registering the same name again replaces the earlier handler.
    plugins_[std::move(plugin_command)] = std::move(handler);
}

void Bridge::invoke(const std::string& name, std::string args_text, const CallSite& site,
                    std::shared_ptr<commands::Responder> reply) {
    if (name.starts_with(kPluginPrefix)) {
        // Without an authority, every plugin command is refused.
        if (!authority_ || !authority_->allows(name, site)) {
            reply->reject(command_not_allowed_text(name));
            return;
        }
        // For example, "plugin:event|listen" becomes "event|listen", the key under which
        // add_event_plugin registered it; the std::less<> map looks it up by view without a copy.
        const std::string_view plugin_command = std::string_view(name).substr(kPluginPrefix.size());
        const auto handler = plugins_.find(plugin_command);
        if (handler == plugins_.end()) {
            // Allowed, but no plugin of this shell has the command: name the command alone.
            const std::size_t bar = plugin_command.find('|');
            // For example, an allowed "plugin:fs|read" with no handler is reported as "read" not
            // found.
            reply->reject(commands::command_not_found_text(
                std::string(bar == std::string_view::npos ? plugin_command : plugin_command.substr(bar + 1))));
            return;
        }
        // Copying or writing out a value recurses once per level: a bound here keeps every
        // later step off the end of the stack.
        if (!json_nesting_within(args_text, kPluginArgsMaxDepth)) {
            reply->reject("invalid arguments: nested more than " + std::to_string(kPluginArgsMaxDepth) +
                          " levels deep");
            return;
        }
        // Parsing comes only after the depth check, so the parser never sees text nested beyond
        // the bound.
        ordered_json args = ordered_json::parse(args_text, nullptr, /*allow_exceptions=*/false);
        if (args.is_discarded()) {
            reply->reject("invalid arguments: not JSON");
            return;
        }
        // Whatever a handler trips over, the page gets a rejection and the program goes on;
        // an answer already given stays the only one.
        const std::shared_ptr<commands::Responder> keep = reply;
        try {
            // The handler takes over `reply`, so after a throw only `keep` can still reach the
            // responder.
            handler->second(args, std::move(reply));
        } catch (const std::exception& e) {
            keep->reject(std::string("invalid arguments: ") + e.what());
        }
        return;
    }

    // The program's own commands are not subject to the capability list. They read the
    // arguments from the page's text themselves (a file's bytes never become a JSON tree).
    std::shared_ptr<commands::Responder> keep = reply;
    // The invocation carries a null tree; its arguments travel only as the page's raw text.
    commands::Invocation invocation{name, json(nullptr), std::move(reply), std::move(args_text)};
    // A dispatcher that is absent or returns false for the name yields the same "not found"
    // answer.
    if (!dispatch_ || !dispatch_(env_, std::move(invocation))) {
        keep->reject(commands::command_not_found_text(name));
    }
}

void add_event_plugin(Bridge& bridge, EventHub& hub, std::string window_label) {
    bridge.add_plugin_command("event|listen", [&hub](const ordered_json& args, std::shared_ptr<commands::Responder> reply) {
        const ordered_json* event = args.is_object() && args.contains("event") ? &args.at("event") : nullptr;
        if (event == nullptr || !event->is_string() || !valid_event_name(event->get_ref<const std::string&>())) {
            reply->reject("event names must be non-empty and use only letters, digits, '-', '/', ':' and '_'");
            return;
        }
        // The handler must be an unsigned integer, so negative or fractional numbers are refused.
        if (!args.contains("handler") || !args.at("handler").is_number_unsigned()) {
            reply->reject("listen needs a handler number");
            return;
        }
        // Resolves with the new listener id, which the page later passes back as "eventId".
        reply->resolve(hub.listen(event->get<std::string>(), args.at("handler").get<std::uint64_t>()));
    });
    bridge.add_plugin_command("event|unlisten", [&hub](const ordered_json& args, std::shared_ptr<commands::Responder> reply) {
        if (!args.is_object() || !args.contains("eventId") || !args.at("eventId").is_number_unsigned()) {
            reply->reject("unlisten needs an eventId number");
            return;
        }
        // An unknown id still resolves with null; the result of unlisten is not reported.
        hub.unlisten(args.at("eventId").get<std::uint64_t>());
        reply->resolve(nullptr);
    });
    // Delivers on the calling thread through deliver(), not through the poster, because plugin
    // commands arrive on the main thread.
    auto emit = [&hub](const ordered_json& args, const std::shared_ptr<commands::Responder>& reply) {
        const ordered_json* event = args.is_object() && args.contains("event") ? &args.at("event") : nullptr;
        if (event == nullptr || !event->is_string() || !valid_event_name(event->get_ref<const std::string&>())) {
            reply->reject("event names must be non-empty and use only letters, digits, '-', '/', ':' and '_'");
            return;
        }
        // With no "payload" key, listeners receive a null payload.
        static const ordered_json no_payload;
        const auto payload = args.find("payload");
        hub.deliver(event->get<std::string>(), payload == args.end() ? no_payload : *payload);
        reply->resolve(nullptr);
    };
    bridge.add_plugin_command("event|emit", emit);
    bridge.add_plugin_command("event|emit_to", [emit, label = std::move(window_label)](
                                                   const ordered_json& args, std::shared_ptr<commands::Responder> reply) {
        // The one window is the only target there is; events for any other label reach nobody.
        // A kind or label that is no text names no window.
        const auto target = args.find("target");
        // For example, with label "main", the target "main" or {"kind":"Any"} is ours, while
        // {"label":"other"} or a missing target is not.
        bool ours = false;
        if (target != args.end() && target->is_string()) {
            ours = target->get_ref<const std::string&>() == label;
        } else if (target != args.end() && target->is_object()) {
            ours = text_field(*target, "kind", "") == "Any" || text_field(*target, "label", "") == label;
        }
        if (!ours) {
            // A target that is not ours resolves without delivering; the event name is checked
            // only for targets that are ours.
            reply->resolve(nullptr);
            return;
        }
        emit(args, reply);
    });
}

}  // namespace tarvo::shell
