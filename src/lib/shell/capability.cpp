/*
 * Compiles glob patterns, parses the plugins' permission manifests, and resolves a capability
 * document into command names paired with grants. parse_manifests builds the manifest map.
 * resolve_capability expands the capability's permission identifiers through that map, copying one
 * grant (origin plus window and web view patterns) into every allowed or denied command name it
 * reaches. It also collects scope values from permissions that name no commands.
 * AccessAuthority::allows then answers for one call site using the resolved list, and it matches
 * window and web view labels with GlobPattern.
 */
#include "shell/capability.hpp"

#include <functional>
#include <set>

namespace tarvo::shell {

using nlohmann::ordered_json;

// Turns the pattern into tokens in one pass. It fails on a trailing backslash, a reversed range or
// a '[' that is never closed.
std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
    GlobPattern out;
    out.text_ = std::string(pattern);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            out.tokens_.push_back(Token{Token::Kind::AnyRun, 0, false, {}});
        } else if (c == '?') {
            out.tokens_.push_back(Token{Token::Kind::AnyOne, 0, false, {}});
        } else if (c == '\\') {
            if (i + 1 >= pattern.size()) {
                return std::unexpected("pattern \"" + out.text_ + "\" ends in an escape");
            }
            out.tokens_.push_back(Token{Token::Kind::Literal, pattern[i + 1], false, {}});
            ++i;
        } else if (c == '[') {
            Token token{Token::Kind::Class, 0, false, {}};
            std::size_t j = i + 1;
            if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
                token.negated = true;
                ++j;
            }
            bool closed = false;
            for (bool first = true; j < pattern.size(); first = false) {
                if (pattern[j] == ']' && !first) {
                    closed = true;
                    break;
                }
                const auto lo = static_cast<unsigned char>(pattern[j]);
                // "a-z" becomes the range (a, z), while a '-' right before ']' is literal: "[a-]"
                // holds 'a' and '-'.
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    const auto hi = static_cast<unsigned char>(pattern[j + 2]);
                    // Ranges compare unsigned bytes, so characters outside ASCII order above every
                    // ASCII character.
                    if (hi < lo) {
                        return std::unexpected("pattern \"" + out.text_ + "\" has a reversed range");
                    }
                    token.ranges.emplace_back(lo, hi);
                    j += 3;
                } else {
                    token.ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            if (!closed) {
                return std::unexpected("pattern \"" + out.text_ + "\" has an unclosed [");
            }
            out.tokens_.push_back(std::move(token));
            // i now sits on the closing ']', and the loop's ++i steps past it.
            i = j;
        } else {
            out.tokens_.push_back(Token{Token::Kind::Literal, c, false, {}});
        }
    }
    return out;
}

// Each star is first tried as empty. On a mismatch, matching resumes after the last star, which
// absorbs one more character. For example, "a*b" against "axb": 'x' fails against 'b', the star
// takes 'x', and 'b' then matches.
bool GlobPattern::matches(std::string_view text) const {
    // Iterative matching with one back-track point per "*": linear in practice, no recursion.
    std::size_t t = 0;
    std::size_t p = 0;
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    auto one = [&](const Token& token, char ch) {
        switch (token.kind) {
            // Stars are handled by the loop before `one` is asked, so a star token never matches a
            // single character here.
            case Token::Kind::Literal: return token.literal == ch;
            case Token::Kind::AnyOne: return true;
            case Token::Kind::Class: {
                const auto u = static_cast<unsigned char>(ch);
                bool in = false;
                for (const auto& [lo, hi] : token.ranges) {
                    in = in || (u >= lo && u <= hi);
                }
                // A negated class flips the result: "[!a]" matches any character except 'a'.
                return in != token.negated;
            }
            case Token::Kind::AnyRun: return false;
        }
        return false;
    };
    while (t < text.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) {
            star_p = p++;
            star_t = t;
        } else if (p < tokens_.size() && one(tokens_[p], text[t])) {
            ++p;
            ++t;
        } else if (star_p) {
            p = *star_p + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) {
        ++p;
    }
    return p == tokens_.size();
}

namespace {

// An absent key gives an empty list; an item that is no string throws from get.
std::vector<std::string> string_list(const ordered_json& node, const char* key) {
    std::vector<std::string> out;
    if (node.contains(key)) {
        for (const auto& item : node.at(key)) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

std::vector<ordered_json> value_list(const ordered_json& node, const char* key) {
    std::vector<ordered_json> out;
    if (node.contains(key)) {
        for (const auto& item : node.at(key)) {
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace

// Expects an object keyed by manifest name. Any parse or type error becomes one error text with
// the "permission manifests:" prefix.
std::expected<ManifestMap, std::string> parse_manifests(std::string_view json_text) {
    try {
        const ordered_json doc = ordered_json::parse(json_text);
        ManifestMap out;
        for (const auto& [name, node] : doc.items()) {
            PermissionManifest manifest;
            manifest.default_set = string_list(node, "defaultSet");
            if (node.contains("permissions")) {
                for (const auto& [id, p] : node.at("permissions").items()) {
                    Permission permission;
                    permission.allowed_commands = string_list(p, "allowedCommands");
                    permission.denied_commands = string_list(p, "deniedCommands");
                    permission.allow_scope = value_list(p, "allowScope");
                    permission.deny_scope = value_list(p, "denyScope");
                    manifest.permissions.emplace(id, std::move(permission));
                }
            }
            if (node.contains("namedSets")) {
                for (const auto& [id, members] : node.at("namedSets").items()) {
                    manifest.named_sets.emplace(id, members.get<std::vector<std::string>>());
                }
            }
            out.emplace(name, std::move(manifest));
        }
        return out;
    } catch (const std::exception& e) {
        return std::unexpected(std::string("permission manifests: ") + e.what());
    }
}

std::expected<CapabilityList, std::string> resolve_capability(const ManifestMap& manifests,
                                                              std::string_view capability_json) {
    ordered_json doc;
    try {
        doc = ordered_json::parse(capability_json);
    } catch (const std::exception& e) {
        return std::unexpected(std::string("capability: ") + e.what());
    }

    CommandGrant grant;
    try {
        // "local", or {"remote": URL pattern}; without it only local content may call.
        if (doc.contains("callOrigin")) {
            const ordered_json& origin = doc.at("callOrigin");
            // The object form makes the grant remote; a string must be "local", and any other type
            // throws from get and is caught below.
            if (origin.is_object()) {
                grant.local = false;
                grant.remote_url = origin.at("remote").get<std::string>();
            } else if (origin.get<std::string>() != "local") {
                return std::unexpected("capability call origin " + origin.dump() + " is neither local nor remote");
            }
        }
        for (const std::string& text : string_list(doc, "windowPatterns")) {
            auto pattern = GlobPattern::compile(text);
            if (!pattern) {
                return std::unexpected("capability window " + pattern.error());
            }
            grant.window_patterns.push_back(std::move(*pattern));
        }
        for (const std::string& text : string_list(doc, "webviewPatterns")) {
            auto pattern = GlobPattern::compile(text);
            if (!pattern) {
                return std::unexpected("capability web view " + pattern.error());
            }
            grant.webview_patterns.push_back(std::move(*pattern));
        }
    } catch (const std::exception& e) {
        return std::unexpected(std::string("capability: ") + e.what());
    }

    // The same grant is copied under every command this capability reaches, so all of them share
    // its origin and patterns.
    CapabilityList list;
    std::set<std::string> expanding;
    std::function<std::optional<std::string>(const std::string&, const std::string&)> expand;
    // `manifest_name` is the manifest that a bare member name belongs to.
    expand = [&](const std::string& manifest_name, const std::string& identifier) -> std::optional<std::string> {
        std::string manifest_key = manifest_name;
        std::string local = identifier;
        if (const std::size_t colon = identifier.rfind(':'); colon != std::string::npos) {
            manifest_key = identifier.substr(0, colon);
            local = identifier.substr(colon + 1);
        }
        const auto found = manifests.find(manifest_key);
        if (found == manifests.end()) {
            return "unknown permission " + identifier;
        }
        const std::string full = manifest_key + ":" + local;
        // `expanding` holds only the current chain and each name is erased on the way out. A set
        // reached twice by different paths is fine; only one that reaches itself fails.
        if (!expanding.insert(full).second) {
            return "permission set " + full + " contains itself";
        }
        const PermissionManifest& manifest = found->second;
        const std::vector<std::string>* members = nullptr;
        // "default" means the default set, and named sets are looked up before permissions, so a
        // set and a permission with the same name resolve to the set.
        if (local == "default") {
            members = &manifest.default_set;
        } else if (const auto set = manifest.named_sets.find(local); set != manifest.named_sets.end()) {
            members = &set->second;
        }
        std::optional<std::string> failure;
        if (members != nullptr) {
            for (const std::string& member : *members) {
                if ((failure = expand(manifest_key, member))) {
                    break;
                }
            }
        } else if (const auto p = manifest.permissions.find(local); p != manifest.permissions.end()) {
            const Permission& permission = p->second;
            // Dropping "core:" makes the names agree with the bridge: manifest "core:event" with
            // command "listen" gives "plugin:event|listen".
            const std::string plugin = manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key;
            for (const std::string& command : permission.allowed_commands) {
                list.allowed_commands["plugin:" + plugin + "|" + command].push_back(grant);
            }
            for (const std::string& command : permission.denied_commands) {
                list.denied_commands["plugin:" + plugin + "|" + command].push_back(grant);
            }
            // A permission that names no commands only adds scope values to its plugin's global
            // scope, which is where the opener's URL lists are read.
            if (permission.allowed_commands.empty() && permission.denied_commands.empty()) {
                ScopeLists& scope = list.global_scopes[plugin];
                scope.allow_values.insert(scope.allow_values.end(), permission.allow_scope.begin(),
                                          permission.allow_scope.end());
                scope.deny_values.insert(scope.deny_values.end(), permission.deny_scope.begin(),
                                         permission.deny_scope.end());
            }
        } else {
            failure = "unknown permission " + full;
        }
        expanding.erase(full);
        return failure;
    };
    for (const std::string& identifier : string_list(doc, "permissions")) {
        // A top-level identifier must name its manifest, because expansion starts with no
        // enclosing manifest to fall back on.
        if (identifier.find(':') == std::string::npos) {
            return std::unexpected("permission " + identifier + " names no manifest");
        }
        if (auto failure = expand("", identifier)) {
            return std::unexpected(*failure);
        }
    }
    list.covers_app_commands = false;
    return list;
}

// A denial wins whatever the call site. Otherwise at least one local grant must match the web view
// label or the window label, and a grant with no patterns never allows.
bool AccessAuthority::allows(std::string_view name, const CallSite& site) const {
    const std::string key(name);
    if (capability_.denied_commands.contains(key)) {
        return false;
    }
    const auto allowed = capability_.allowed_commands.find(key);
    if (allowed == capability_.allowed_commands.end()) {
        return false;
    }
    for (const CommandGrant& grant : allowed->second) {
        // Remote grants would need the caller's URL; this shell serves only its own content.
        if (!grant.local || !site.local) {
            continue;
        }
        bool label_ok = false;
        for (const GlobPattern& pattern : grant.webview_patterns) {
            label_ok = label_ok || pattern.matches(site.webview_label);
        }
        for (const GlobPattern& pattern : grant.window_patterns) {
            label_ok = label_ok || pattern.matches(site.window_label);
        }
        if (label_ok) {
            return true;
        }
    }
    return false;
}

}  // namespace tarvo::shell
