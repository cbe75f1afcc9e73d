/*
 * Registers the "opener|open_url" plugin command. It accepts a URL only when the capability's
 * "opener" global scope has a matching allow pattern and no matching deny pattern, and then hands
 * the URL to the desktop's default handler through GIO.
 */
#include "shell/opener_plugin.hpp"

#include <gio/gio.h>

namespace tarvo::shell {

using nlohmann::ordered_json;

namespace {

// Patterns are compiled on each call; entries without a text "url" are skipped, and a pattern that
// fails to compile matches nothing.
bool any_url_matches(const std::vector<ordered_json>& values, std::string_view url) {
    for (const ordered_json& value : values) {
        if (!value.is_object() || !value.contains("url") || !value.at("url").is_string()) {
            continue;
        }
        auto pattern = GlobPattern::compile(value.at("url").get<std::string>());
        if (pattern && pattern->matches(url)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool opener_scope_allows(const CapabilityList& capability, std::string_view url) {
    const auto scope = capability.global_scopes.find("opener");
    if (scope == capability.global_scopes.end()) {
        return false;
    }
    // Without an "opener" scope nothing may be opened, and a deny match wins over any allow match.
    return !any_url_matches(scope->second.deny_values, url) && any_url_matches(scope->second.allow_values, url);
}

void add_opener_plugin(Bridge& bridge) {
    // The bridge is captured by reference and its authority is read on every call, so an authority
    // set later applies.
    bridge.add_plugin_command("opener|open_url", [&bridge](const ordered_json& args,
                                                           std::shared_ptr<commands::Responder> reply) {
        if (!args.is_object() || !args.contains("url") || !args.at("url").is_string()) {
            reply->reject("open_url needs a url text");
            return;
        }
        const std::string url = args.at("url").get<std::string>();
        if (!bridge.authority() || !opener_scope_allows(bridge.authority()->capability(), url)) {
            reply->reject("Not allowed to open url " + url);
            return;
        }
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
            // The message is copied before the error is freed, so the rejection text outlives it.
            const std::string text = error != nullptr ? error->message : "the address could not be opened";
            if (error != nullptr) {
                g_error_free(error);
            }
            reply->reject(text);
            return;
        }
        reply->resolve(nullptr);
    });
}

}  // namespace tarvo::shell
