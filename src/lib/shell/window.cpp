/*
 * Builds and runs the single application window: a GTK toplevel holding one WebKit view, whose web
 * context serves the application scheme from the asset table and whose content manager carries the
 * page scripts and the invoke message handler. run_main_window fills the process-wide WindowState
 * before it connects any callback, because every GTK and WebKit callback reads that state through
 * its user-data pointer or window_state(). A page invocation passes from on_invoke through
 * read_page_invocation into the Bridge. Its answer comes back through ScriptReplyResponder, which
 * posts both the answer and the release of its references to the main loop. Navigation is limited
 * to the app origin and about:blank, and each committed load clears the event hub's listeners.
 */
#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/main_thread.hpp"
#include "shell/asset_server.hpp"

namespace tarvo::shell {

namespace {

using nlohmann::ordered_json;
namespace main_loop = platform::linux_gtk;

// This name is used both as the detail of the connected signal and as the registered handler name,
// so the two always agree.
constexpr const char* kInvokeHandler = "tarvoInvoke";

// Everything the GTK callbacks reach; lives for the whole event loop.
struct WindowState {
    // Set by run_main_window before any signal is connected; the callbacks dereference these
    // pointers without checking them.
    const AppContext* context = nullptr;
    Bridge* bridge = nullptr;
    EventHub* hub = nullptr;
    // The parent of the dialog plugin's modal message boxes.
    GtkWidget* window = nullptr;
    // The only view; automation sessions are also handed this same view.
    WebKitWebView* view = nullptr;
};

// Answers one page invocation. The reply object belongs to WebKit, so it is only touched on
// the main thread; the commands may answer from any thread.
class ScriptReplyResponder final : public commands::Responder {
public:
    // Takes its own reference on the reply and on the JS context, so both outlive the signal
    // handler that created the responder; the destructor gives these references back.
    ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* js)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}

    // The release is always queued, also when the last holder is on the main thread (where a
    // post would run at once): an answer a worker has queued must reach the reply first, or
    // the page gets no answer and the queued one touches a freed reply.
    ~ScriptReplyResponder() override {
        // Heap-allocated because the idle callback runs after this object is gone; the callback
        // takes ownership and deletes the pair.
        auto* refs = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply_, js_);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                std::unique_ptr<std::pair<WebKitScriptMessageReply*, JSCContext*>> held(
                    static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(data));
                webkit_script_message_reply_unref(held->first);
                g_object_unref(held->second);
                return G_SOURCE_REMOVE;
            },
            refs, nullptr);
    }

    void resolve(const nlohmann::json& value) override {
        // The replace handler turns invalid UTF-8 in strings into U+FFFD instead of throwing, so
        // an answer always goes out; resolve(42) sends {"ok":true,"value":42}.
        answer("{\"ok\":true,\"value\":" + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}");
    }
    void resolve_json_text(const std::string& compact_json) override {
        // The text is spliced in without being checked, so callers must pass valid compact JSON or
        // the page gets a broken envelope.
        answer("{\"ok\":true,\"value\":" + compact_json + "}");
    }
    void reject(const std::string& error) override {
        // The error is encoded as a JSON string, so quotes and newlines in it are escaped;
        // reject("bad \"x\"") sends {"ok":false,"error":"bad \"x\""}.
        answer("{\"ok\":false,\"error\":" +
               nlohmann::json(error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}");
    }

private:
    void answer(std::string text) {
        // The atomic exchange lets exactly one caller win, even across threads; every later
        // resolve or reject is dropped without a word.
        if (answered_.exchange(true)) {
            return;  // exactly one answer per invocation
        }
        // The lambda copies the raw pointers rather than the responder; the envelope reaches the
        // page as one JavaScript string, not as a parsed object.
        main_loop::post_to_main([reply = reply_, js = js_, text = std::move(text)] {
            JSCValue* value = jsc_value_new_string(js, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        });
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
    std::atomic<bool> answered_{false};
};

// The trailing "/" in the prefix stops an origin that merely begins with the same text from
// matching; a null address never counts as own content.
bool is_own_content(const char* uri) {
    const std::string prefix = std::string(kAppOrigin) + "/";
    return uri != nullptr && std::string_view(uri).starts_with(prefix);
}

// Always returns TRUE, because the handler takes the reply in every case; a malformed message is
// rejected here rather than left unanswered.
gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    auto responder = std::make_shared<ScriptReplyResponder>(reply, jsc_value_get_context(message));
    std::optional<PageInvocation> invocation = read_page_invocation(message);
    if (!invocation) {
        responder->reject("invalid invocation: expected {name, args}");
        return TRUE;
    }
    // Both labels of the call site come from the first configured window, so config.windows must
    // not be empty.
    const std::string& label = state->context->config.windows.front().label;
    // The own-content flag reflects the view's address at the moment of the call, not at the
    // moment the page was loaded.
    const CallSite site{label, label, is_own_content(webkit_web_view_get_uri(state->view))};
    state->bridge->invoke(invocation->name, std::move(invocation->args), site, std::move(responder));
    return TRUE;
}

// Gives an empty 404 response, so an unknown asset address fails as a normal HTTP error instead of
// leaving the request open.
void finish_not_found(WebKitURISchemeRequest* request) {
    GInputStream* empty = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(empty);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* state = static_cast<const WindowState*>(data);
    // Gets the asset table, the configured CSP and the full requested address; an empty result
    // means 404.
    std::optional<ServedAsset> served =
        serve_request(*state->context->assets, state->context->config.security.csp, webkit_uri_scheme_request_get_uri(request));
    if (!served) {
        finish_not_found(request);
        return;
    }
    // The body is moved to the heap and owned by the GBytes; its free function deletes the vector
    // when the last reference drops, which may happen after this function returns, and the asset
    // is never copied.
    auto* body = new std::vector<std::uint8_t>(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->media_type.c_str());
    // The header set becomes the response's HTTP headers, so Content-Type goes into it as well;
    // the CSP header is added only when serve_request gave a policy.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->media_type.c_str());
    if (served->policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The page is the application's own content only: a dropped file or a stray link must not
// replace it (that would lose the working session). Outside links go through the opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Any other decision type returns FALSE and so gets WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only addresses under the app origin and about:blank may load; every other navigation, an
    // outside link or a dropped file, is ignored here.
    if (is_own_content(uri) || (uri != nullptr && std::string_view(uri) == "about:blank")) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A commit means a new document has replaced the old one, so the old document's listener
    // registrations are dropped before the new page's scripts can register theirs.
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<WindowState*>(data)->hub->clear();  // the old document's listeners are gone
    }
}

// The session is given the existing view instead of a new one, so a WebDriver drives the one
// window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<WindowState*>(data)->view;
}

// The session identifies itself with the product name and the package version; the view hand-over
// is connected per session.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto* state = static_cast<WindowState*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state->context->config.product_name.c_str());
    const SemVer& v = state->context->package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// A function-local static gives one WindowState per process, created on first use; the dialog
// command reaches the window through it, since its closure holds no pointer to the state.
WindowState& window_state() {
    static WindowState state;
    return state;
}

// The pixbuf gets its own copy of the RGBA data, freed by the destroy callback when the pixbuf
// dies. The data must hold side × side × 4 bytes, with a row stride of side × 4; a side of 32
// gives 128-byte rows and 4096 bytes.
GdkPixbuf* icon_pixbuf(const std::vector<std::uint8_t>& rgba) {
    auto* copy = new std::vector<std::uint8_t>(rgba);
    return gdk_pixbuf_new_from_data(copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSide, kWindowIconSide,
                                    kWindowIconSide * 4,
                                    [](guchar*, gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                    copy);
}

// The engine's own conversion to UTF-8 ends at the first lone surrogate, which would cut
// "pick_desktop_files\uD800" down to a real command's name. So each text is first made
// well-formed in the engine, each lone surrogate becoming U+FFFD as the page would show it,
// and is then read whole: a name with one is no command, whatever it is.
class WellFormedReader {
public:
    // The converter is compiled once per reader, in the message's own context; convert_ may be
    // null, which well_formed checks for.
    explicit WellFormedReader(JSCContext* js)
        : js_(js), convert_(jsc_context_evaluate(js, "(text) => String.prototype.toWellFormed.call(text)", -1)) {}
    ~WellFormedReader() {
        if (convert_ != nullptr) g_object_unref(convert_);
    }
    WellFormedReader(const WellFormedReader&) = delete;
    WellFormedReader& operator=(const WellFormedReader&) = delete;

    // The string property `name` of `object`, whole; nothing when it is absent or no string.
    std::optional<std::string> property(JSCValue* object, const char* name) {
        JSCValue* value = jsc_value_object_get_property(object, name);
        std::optional<std::string> out;
        // A missing or non-string property gives nothing, so {name: 1, args: "x"} is not an
        // invocation.
        JSCValue* text = value != nullptr && jsc_value_is_string(value) ? well_formed(value) : nullptr;
        if (text != nullptr) {
            // As bytes: a C string would end at a NUL inside the text and change the name.
            GBytes* bytes = jsc_value_to_string_as_bytes(text);
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            // For empty bytes the data pointer may be null; the "" fallback with size 0 then gives
            // an empty string.
            out.emplace(data != nullptr ? data : "", size);
            g_bytes_unref(bytes);
            g_object_unref(text);
        }
        if (value != nullptr) g_object_unref(value);
        return out;
    }

private:
    JSCValue* well_formed(JSCValue* string) {
        JSCValue* out = nullptr;
        // If the converter is not a function, out stays null and the property counts as absent.
        if (convert_ != nullptr && jsc_value_is_function(convert_)) {
            out = jsc_value_function_call(convert_, JSC_TYPE_VALUE, string, G_TYPE_NONE);
        }
        // A thrown exception or a non-string result counts as failure. The exception is cleared so
        // it does not carry into later evaluations in the same context, and the caller treats the
        // property as absent.
        if (jsc_context_get_exception(js_) != nullptr || (out != nullptr && !jsc_value_is_string(out))) {
            jsc_context_clear_exception(js_);
            if (out != nullptr) g_object_unref(out);
            return nullptr;
        }
        return out;
    }

    JSCContext* js_;
    JSCValue* convert_;
};

}  // namespace

// Both name and args must be strings; args is kept as raw text and is not parsed here.
std::optional<PageInvocation> read_page_invocation(JSCValue* message) {
    if (message == nullptr || !jsc_value_is_object(message)) {
        return std::nullopt;
    }
    // One reader is made per message, so the converter is compiled again for each invocation.
    WellFormedReader reader(jsc_value_get_context(message));
    auto name = reader.property(message, "name");
    auto args = reader.property(message, "args");
    if (!name || !args) {
        return std::nullopt;
    }
    return PageInvocation{std::move(*name), std::move(*args)};
}

void add_dialog_plugin(Bridge& bridge) {
    bridge.add_plugin_command("dialog|message", [](const ordered_json& args,
                                                   std::shared_ptr<commands::Responder> reply) {
        const MessageDialogRequest request = read_message_dialog_request(args);
        // The kinds "warning" and "error" map to their own icons and anything else is
        // informational; buttons take "OkCancel" or "YesNo", and anything else gets a single OK.
        const GtkMessageType type = request.kind == "warning" ? GTK_MESSAGE_WARNING
                                    : request.kind == "error" ? GTK_MESSAGE_ERROR
                                                              : GTK_MESSAGE_INFO;
        const GtkButtonsType shown = request.buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                                     : request.buttons == "YesNo"  ? GTK_BUTTONS_YES_NO
                                                                   : GTK_BUTTONS_OK;
        // The "%s" format keeps a % inside the message from being read as a format directive; the
        // box is modal over the main window.
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_state().window), GTK_DIALOG_MODAL, type, shown, "%s",
                                                   request.message.c_str());
        if (request.title) gtk_window_set_title(GTK_WINDOW(dialog), request.title->c_str());
        // The responder lives on the heap, owned by the signal connection; the destroy notify
        // deletes it when the connection goes, for example when the dialog is destroyed.
        auto* held = new std::shared_ptr<commands::Responder>(std::move(reply));
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                auto* r = static_cast<std::shared_ptr<commands::Responder>*>(p);
                (*r)->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
                gtk_widget_destroy(GTK_WIDGET(d));
            }),
            held, [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<commands::Responder>*>(p); },
            GConnectFlags{});
        // No nested loop runs here: the command returns at once and answers later, from the
        // response signal.
        gtk_widget_show(dialog);
    });
}


// Order matters here: the state is filled first, the hub is attached once the view exists, and the
// page loads only after decide-policy and load-changed are connected.
void run_main_window(const AppContext& context, Bridge& bridge, EventHub& hub, const WindowOptions& options) {
    const MainWindowConfig& config = context.config.windows.front();
    WindowState& state = window_state();
    state.context = &context;
    state.bridge = &bridge;
    state.hub = &hub;

    // The web view's profile (local storage) lives under the user's data folder.
    char* data_dir = g_build_filename(g_get_user_data_dir(), context.config.identifier.c_str(), nullptr);
    char* cache_dir = g_build_filename(g_get_user_cache_dir(), context.config.identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // &state is passed with no destroy notify; the state is a static, so it outlives the context.
    webkit_web_context_register_uri_scheme(web, std::string(kAppScheme).c_str(), on_scheme_request, &state, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    // Registered as secure and CORS-enabled, so the page served from this scheme counts as a
    // secure context and can make cross-origin requests to it.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
    if (options.automation) {
        webkit_web_context_set_automation_allowed(web, TRUE);
        g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), &state);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Each script is injected into the top frame only, at document start, in the order of
    // context.page_scripts.
    for (const std::string& source : context.page_scripts) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kInvokeHandler).c_str(),
                     G_CALLBACK(on_invoke), &state);
    // A null world name means the default script world, the same one the injected user scripts run
    // in.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kInvokeHandler, nullptr);

    WebKitSettings* settings = webkit_settings_new();
    // When page_script is false, neither the injected scripts nor the invoke channel can run.
    webkit_settings_set_enable_javascript(settings, config.page_script);
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    // Built with g_object_new because the web context, content manager and automation flag are
    // construct-time properties; they cannot be set afterwards.
    state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                              "settings", settings, "is-controlled-by-automation",
                                              options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);

    // From here on, events reach the page by evaluating scripts in this view; the captured view
    // pointer stays valid until the process ends.
    hub.attach([view = state.view](const std::string& script) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    state.window = window;
    gtk_widget_set_name(window, config.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window), config.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.native_frame);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
    gtk_window_set_keep_below(GTK_WINDOW(window), config.always_at_bottom);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.hidden_from_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focused_on_creation);
    if (config.centred) {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    GdkPixbuf* icon = icon_pixbuf(context.window_icon_rgba);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
    if (config.maximized) {
        gtk_window_maximize(GTK_WINDOW(window));
    }
    if (config.full_screen) {
        gtk_window_fullscreen(GTK_WINDOW(window));
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.view));
    // Closing the window quits gtk_main, and run_main_window then returns.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // The page loads even when the window stays hidden because visible is false.
    webkit_web_view_load_uri(state.view, page_address(config).c_str());
    if (config.visible) {
        gtk_widget_show_all(window);
    }
    // Blocks here until the window is destroyed.
    gtk_main();
}

}  // namespace tarvo::shell
