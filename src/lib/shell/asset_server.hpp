#pragma once
// How a request of the web view for the application's own origin is answered from the
// asset table: path rules, fall-backs, media type, and the page's security policy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.hpp"

namespace tarvo::shell {

// Written into the page's style element by the page build; replaced on every response.
inline constexpr std::string_view kStyleNoncePlaceholder = "__TARVO_STYLE_NONCE__";

struct ServedAsset {
    std::string path;                  // the entry that answered, e.g. "/index.html"
    std::string media_type;
    std::vector<std::uint8_t> body;
    std::optional<std::string> policy;  // Content-Security-Policy, for pages only
};

// A fresh random 64-bit number from the operating system, or nothing when it has none.
using NonceSource = std::function<std::optional<std::uint64_t>()>;
[[nodiscard]] std::optional<std::uint64_t> os_random_u64();

// The path part of a request address ("tarvo://localhost/a/b?q#f" -> "/a/b"), still encoded.
[[nodiscard]] std::string request_path(std::string_view uri);

// The lookup key of a request path: leading "/" and one trailing "/" dropped, then
// percent-decoded; empty means "index.html".
[[nodiscard]] std::string lookup_key(std::string_view path);

// The entry paths tried for a request path, first hit wins.
[[nodiscard]] std::vector<std::string> candidate_paths(std::string_view path);

[[nodiscard]] std::string media_type_for(std::string_view path, std::span<const std::uint8_t> contents);

// The configured policy with the script hashes appended to script-src and one nonce source
// per style nonce appended to style-src; every other directive unchanged.
[[nodiscard]] std::string page_policy(std::string_view configured, const std::vector<std::string>& script_hashes,
                                      const std::vector<std::uint64_t>& style_nonces);

// Answers one request; nothing means "not found" (no rule found an entry, its stream is
// damaged, or no nonce could be drawn for a page).
[[nodiscard]] std::optional<ServedAsset> serve_request(const AssetTable& table, std::string_view configured_policy,
                                                       std::string_view uri,
                                                       const NonceSource& nonce = os_random_u64);

}  // namespace tarvo::shell
