/*
 * Answers each request for the application's origin from the compiled asset table. serve_request
 * turns the address into a path with request_path, tries the paths from candidate_paths in order
 * through asset_find, decompresses the first hit and names its media type. For an entry ending in
 * ".html" it swaps each style-nonce placeholder for a fresh number from the NonceSource and passes
 * those numbers, with the table's script hashes, to page_policy.
 */
#include "shell/asset_server.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tarvo::shell {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each "%" followed by two hex digits of either case becomes that byte, so "a%20b" gives "a b".
// "%zz" and a trailing "%4" are copied unchanged, and decoding runs once, so "%2541" gives "%41",
// not "A".
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);  // a stray "%" stays as it is
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Splits at ";", trims each part and drops empty ones, then splits the part at spaces or tabs,
// skipping empty tokens: the first token names the directive and the rest are its sources.
// "script-src  'self' x;;" gives one directive with sources 'self' and x.
std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> out;
    while (!policy.empty()) {
        const std::size_t semi = policy.find(';');
        const std::string_view part = trim(policy.substr(0, semi));
        policy = semi == std::string_view::npos ? std::string_view{} : policy.substr(semi + 1);
        if (part.empty()) {
            continue;
        }
        Directive directive;
        std::string_view rest = part;
        while (!rest.empty()) {
            const std::size_t space = rest.find_first_of(" \t");
            const std::string_view token = rest.substr(0, space);
            if (!token.empty()) {
                if (directive.name.empty()) {
                    directive.name = std::string(token);
                } else {
                    directive.sources.emplace_back(token);
                }
            }
            rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        }
        out.push_back(std::move(directive));
    }
    return out;
}

// Names match exactly and case-sensitively, and with duplicates only the first is returned. A
// missing directive is appended last with 'self' as its only source, so one created just to carry
// hashes or nonces still allows the origin's own files.
Directive& directive_named(std::vector<Directive>& policy, std::string_view name) {
    for (Directive& d : policy) {
        if (d.name == name) {
            return d;
        }
    }
    policy.push_back({std::string(name), {"'self'"}});
    return policy.back();
}

}  // namespace

// getrandom may fill fewer bytes than asked or stop with EINTR, so the loop asks for the rest; any
// other error gives nothing.
std::optional<std::uint64_t> os_random_u64() {
    std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

std::string request_path(std::string_view uri) {
    if (const std::size_t scheme = uri.find("://"); scheme != std::string_view::npos) {
        uri.remove_prefix(scheme + 3);
        const std::size_t slash = uri.find_first_of("/?#");
        uri.remove_prefix(slash == std::string_view::npos ? uri.size() : slash);
    }
    const std::size_t end = uri.find_first_of("?#");
    return std::string(uri.substr(0, end));
}

// At most one slash is stripped from each end before decoding: "/docs/" gives "docs", "//a" gives
// "/a", and a "%2F" survives as a slash.
std::string lookup_key(std::string_view path) {
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    std::string key = percent_decode(path);
    return key.empty() ? std::string("index.html") : key;
}

// For "/docs" the order is "/docs", "/docs.html", "/docs/index.html", then "/index.html", the
// fall-back for any path with no entry of its own. For "/" the first candidate is already
// "/index.html".
std::vector<std::string> candidate_paths(std::string_view path) {
    std::string key(1, '/');
    key += lookup_key(path);
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string media_type_for(std::string_view path, std::span<const std::uint8_t> contents) {
    static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
        {".html", "text/html"},        {".htm", "text/html"},       {".mjs", "text/javascript"},
        {".js", "text/javascript"},    {".css", "text/css"},        {".json", "application/json"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},       {".ico", "image/vnd.microsoft.icon"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},     {".webp", "image/webp"},
        {".gif", "image/gif"},         {".woff2", "font/woff2"},    {".woff", "font/woff"},
        {".txt", "text/plain"},        {".wasm", "application/wasm"},
    };
    for (const auto& [ext, type] : kByExtension) {
        if (ends_with(path, ext)) {
            return std::string(type);
        }
    }
    // No known extension: look at the first bytes.
    const std::string_view head(reinterpret_cast<const char*>(contents.data()), std::min<std::size_t>(contents.size(), 64));
    if (head.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    // The length is given because the prefix holds NUL bytes, which would end a plain string
    // literal at its first byte.
    if (head.starts_with(std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
    if (head.starts_with("<svg") || head.starts_with("<?xml")) return "image/svg+xml";
    if (head.starts_with("<!DOCTYPE html") || head.starts_with("<!doctype html") || head.starts_with("<html")) {
        return "text/html";
    }
    return "application/octet-stream";
}

// Configured "default-src 'none'; script-src data:" with hash H and nonce 7 gives "default-src
// 'none'; script-src 'self' data: H; style-src 'self' 'nonce-7'". Spacing is normalised and empty
// directives vanish.
std::string page_policy(std::string_view configured, const std::vector<std::string>& script_hashes,
                        const std::vector<std::uint64_t>& style_nonces) {
    std::vector<Directive> policy = parse_policy(configured);
    Directive& script = directive_named(policy, "script-src");
    // When 'self' is not first, every copy is removed and one is put at the front; when it is
    // first, later copies stay.
    if (script.sources.empty() || script.sources.front() != "'self'") {
        std::erase(script.sources, std::string("'self'"));
        script.sources.insert(script.sources.begin(), "'self'");
    }
    script.sources.insert(script.sources.end(), script_hashes.begin(), script_hashes.end());
    Directive& style = directive_named(policy, "style-src");
    for (const std::uint64_t nonce : style_nonces) {
        // Decimal, the same digits serve_request writes into the page, so page and policy match.
        style.sources.push_back("'nonce-" + std::to_string(nonce) + "'");
    }
    std::string out;
    for (const Directive& d : policy) {
        if (!out.empty()) {
            out += "; ";
        }
        out += d.name;
        for (const std::string& source : d.sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

std::optional<ServedAsset> serve_request(const AssetTable& table, std::string_view configured_policy,
                                         std::string_view uri, const NonceSource& nonce) {
    const std::string path = request_path(uri);
    const AssetEntry* entry = nullptr;
    // The first entry found wins, and ServedAsset.path records it, so "/docs" answered by the
    // fall-back reports "/index.html".
    for (const std::string& candidate : candidate_paths(path)) {
        if ((entry = asset_find(table, candidate)) != nullptr) {
            break;
        }
    }
    if (entry == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> body = brotli_decompress(entry->stored, entry->plain_size);
    if (!body) {
        return std::nullopt;
    }
    ServedAsset served{std::string(entry->path), media_type_for(entry->path, *body), {}, std::nullopt};
    // Only ".html" counts here; a ".htm" entry is sent as text/html but gets no nonces and no
    // policy.
    if (ends_with(entry->path, ".html")) {
        const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
        std::vector<std::uint64_t> nonces;
        std::vector<std::uint8_t>& out = served.body;
        // The placeholder is 21 characters and a 64-bit number has at most 20 digits, so each
        // replacement shrinks the text and this reserve covers the result.
        out.reserve(body->size() + 32);
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(kStyleNoncePlaceholder, from)) != std::string_view::npos;) {
            const std::optional<std::uint64_t> fresh = nonce();
            if (!fresh) {
                return std::nullopt;  // never serve a page with a guessable nonce
            }
            nonces.push_back(*fresh);
            const std::string digits = std::to_string(*fresh);
            out.insert(out.end(), body->begin() + static_cast<std::ptrdiff_t>(from),
                       body->begin() + static_cast<std::ptrdiff_t>(at));
            out.insert(out.end(), digits.begin(), digits.end());
            from = at + kStyleNoncePlaceholder.size();
        }
        if (nonces.empty()) {
            out = std::move(*body);
        } else {
            out.insert(out.end(), body->begin() + static_cast<std::ptrdiff_t>(from), body->end());
        }
        // Every HTML page gets a policy, even without nonces, so its script hashes still reach
        // script-src.
        served.policy = page_policy(configured_policy, asset_csp_hashes(table, entry->path), nonces);
    } else {
        served.body = std::move(*body);
    }
    return served;
}

}  // namespace tarvo::shell
