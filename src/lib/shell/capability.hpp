#pragma once
// Which of the shell's plugin commands script in a window may call. Resolved once from the
// compiled capability (a list of permission identifiers) against the plugins' permission
// manifests; the program's own commands stand outside it.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo::shell {

// A compiled glob: "*" any run, "?" one character, "[...]" a class ("!" negates, "a-z"
// ranges), "\" escapes the next character.
class GlobPattern {
public:
    [[nodiscard]] static std::expected<GlobPattern, std::string> compile(std::string_view pattern);
    [[nodiscard]] bool matches(std::string_view text) const;
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    struct Token {
        enum class Kind { Literal, AnyOne, AnyRun, Class } kind;
        char literal = 0;
        bool negated = false;
        std::vector<std::pair<unsigned char, unsigned char>> ranges;
    };
    std::string text_;
    std::vector<Token> tokens_;
};

struct CommandGrant {
    bool local = true;                      // only the application's own content
    std::optional<std::string> remote_url;  // the URL pattern of a remote grant
    std::vector<GlobPattern> window_patterns;
    std::vector<GlobPattern> webview_patterns;
    std::optional<std::uint64_t> scope_number;
};

struct ScopeLists {
    std::vector<nlohmann::ordered_json> allow_values;
    std::vector<nlohmann::ordered_json> deny_values;
};

struct CapabilityList {
    std::map<std::string, std::vector<CommandGrant>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>> denied_commands;
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists> global_scopes;
    bool covers_app_commands = false;
};

// Permission manifests, keyed by manifest name ("core:event", "fs", ...).
struct Permission {
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::vector<nlohmann::ordered_json> allow_scope;
    std::vector<nlohmann::ordered_json> deny_scope;
};
struct PermissionManifest {
    std::vector<std::string> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, std::vector<std::string>> named_sets;
};
using ManifestMap = std::map<std::string, PermissionManifest>;

[[nodiscard]] std::expected<ManifestMap, std::string> parse_manifests(std::string_view json_text);

// Resolves the capability document ({callOrigin, windowPatterns, webviewPatterns, permissions})
// against the manifests. Fails on an unknown identifier, a cycle of sets or a pattern that does not compile.
[[nodiscard]] std::expected<CapabilityList, std::string> resolve_capability(const ManifestMap& manifests,
                                                                           std::string_view capability_json);

// Where a call comes from.
struct CallSite {
    std::string window_label;
    std::string webview_label;
    bool local = true;  // the calling page is the application's own content
};

// The access authority: answers whether a plugin command may be called from a call site.
class AccessAuthority {
public:
    AccessAuthority(ManifestMap manifests, CapabilityList capability)
        : manifests_(std::move(manifests)), capability_(std::move(capability)) {}

    // `name` as invoked, e.g. "plugin:event|listen".
    [[nodiscard]] bool allows(std::string_view name, const CallSite& site) const;
    [[nodiscard]] const CapabilityList& capability() const { return capability_; }
    [[nodiscard]] const ManifestMap& manifests() const { return manifests_; }

private:
    ManifestMap manifests_;
    CapabilityList capability_;
};

inline std::string command_not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace tarvo::shell
