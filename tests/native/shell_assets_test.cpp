// The compiled asset table and the rules by which requests are answered from it. The table
// under test is packed at build time from tests/native/fixtures/web.
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/asset_server.hpp"
#include "shell/asset_table.hpp"

namespace tarvo::shell {
namespace {

namespace fs = std::filesystem;

// The folder the table was packed from, as given by the build.
const fs::path kFixture = TARVO_FIXTURE_WEB;
// The configured policy passed to serve_request. Pages get it back with hashes and nonces added,
// as the policy tests show.
constexpr std::string_view kPolicy =
    "default-src 'self' asset:; script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self' asset:";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Builds a CSP source of the form 'sha256-<base64 digest>'. The 32-byte digest encodes to 44
// characters, and the 9 characters around it give a length of 53.
std::string hash_source(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // 64 bytes hold the 44-character encoding plus the NUL that EVP_EncodeBlock writes after it.
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::vector<std::uint8_t> brotli(const std::string& plain) {
    // Adds 16 bytes of slack to the encoder's bound; out is then cut down to the size actually
    // written.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::vector<std::uint8_t> out(size);
    // Quality 5 with a 22-bit window, the same window the packed table uses.
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                          &size, out.data());
    out.resize(size);
    return out;
}

const AssetTable& table() { return compiled_asset_table(); }

TEST(AssetTable, EveryFixtureFileIsAnEntryWithItsExactBytes) {
    std::map<std::string, fs::path> on_disk;
    // Keys are "/" followed by the path relative to the fixture with forward slashes, which is the
    // form the table uses for its paths.
    for (const auto& item : fs::recursive_directory_iterator(kFixture)) {
        if (item.is_regular_file()) {
            on_disk.emplace(std::string("/").append(fs::relative(item.path(), kFixture).generic_string()), item.path());
        }
    }
    ASSERT_FALSE(on_disk.empty());
    std::set<std::string> listed;
    for (const auto& [path, stored] : asset_entries(table())) {
        listed.emplace(path);
        // Every stored stream has at least one byte.
        EXPECT_FALSE(stored.empty()) << path;
    }
    std::set<std::string> expected;
    for (const auto& [path, file] : on_disk) {
        expected.insert(path);
        const auto bytes = asset_bytes(table(), path);
        ASSERT_TRUE(bytes.has_value()) << path;
        EXPECT_EQ(text_of(*bytes), read_file(file)) << path;
    }
    // The same set both ways: no file is missing from the table, and the table has no extra entry.
    EXPECT_EQ(listed, expected);
}

TEST(AssetTable, StreamsUseA22BitWindowAndIdenticalContentsShareOne) {
    for (const auto& [path, stored] : asset_entries(table())) {
        // Stream header: WBITS coded as 1 then 3 bits n, window = 17 + n; 22 -> n = 5.
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored[0] & 0x0F, 0x0B) << path;
    }
    const AssetEntry* a = asset_find(table(), "/same-a.txt");
    const AssetEntry* b = asset_find(table(), "/same-b.txt");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal data pointers show that the two paths share one stored stream rather than holding two
    // copies.
    EXPECT_EQ(a->stored.data(), b->stored.data());
    EXPECT_EQ(text_of(*asset_bytes(table(), "/same-a.txt")), text_of(*asset_bytes(table(), "/same-b.txt")));
    // A file with different content keeps its own stream.
    EXPECT_NE(asset_find(table(), "/index.html")->stored.data(), a->stored.data());
}

TEST(AssetTable, LookupIsExactAndCaseSensitive) {
    EXPECT_NE(asset_find(table(), "/index.html"), nullptr);
    EXPECT_NE(asset_find(table(), "/src/mod.mjs"), nullptr);
    // Lookup does no normalising. A missing or doubled slash, a trailing slash, a change of case,
    // a query or a percent escape each miss.
    for (const char* miss : {"index.html", "/Index.html", "/index.html/", "/index.htm", "//index.html", "",
                             "/src/mod.mjs?v=1.0.0", "/src", "/a%20b.txt"}) {
        EXPECT_EQ(asset_find(table(), miss), nullptr) << miss;
        EXPECT_FALSE(asset_bytes(table(), miss).has_value()) << miss;
    }
}

TEST(AssetTable, ScriptHashesCoverModulesThenTheInlineScriptOverLfText) {
    const std::string module = read_file(kFixture / "src/mod.mjs");
    ASSERT_NE(module.find("\r\n"), std::string::npos) << "the fixture module is meant to have CRLF lines";
    const std::string page = read_file(kFixture / "index.html");
    // 8 is the length of "<script>", so the inline script starts right after the tag.
    const std::size_t open = page.find("<script>") + 8;
    const std::string inline_script = page.substr(open, page.find("</script>") - open);
    ASSERT_NE(inline_script.find("\r\n"), std::string::npos);

    // Hashes are taken over LF text, so CRLF in the sources is turned into LF first.
    const std::string module_hash = hash_source(replace_all(module, "\r\n", "\n"));
    const std::string inline_hash = hash_source(replace_all(inline_script, "\r\n", "\n"));
    // The module hashes come first, then the page's inline script.
    EXPECT_EQ(asset_csp_hashes(table(), "/index.html"), (std::vector<std::string>{module_hash, inline_hash}));
    // Pages without inline scripts, and paths that are no page, get the module hashes only.
    EXPECT_EQ(asset_csp_hashes(table(), "/about.html"), std::vector<std::string>{module_hash});
    EXPECT_EQ(asset_csp_hashes(table(), "/nothing.html"), std::vector<std::string>{module_hash});
    EXPECT_EQ(module_hash.size(), 53u);
    // Hashing the CRLF text gives a different value, which shows that the line-ending conversion
    // changes the result.
    EXPECT_NE(inline_hash, hash_source(inline_script));
}

TEST(AssetTable, DamagedOrMislabelledStreamsDecompressToNothing) {
    const std::string plain = "console.log('x');\n";
    const std::vector<std::uint8_t> good = brotli(plain);
    // Dropping the last byte and adding a byte after the stream must both fail.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0xff};
    struct Case {
        const char* name;
        std::span<const std::uint8_t> stored;
        std::size_t plain_size;
        // Says whether the stream, with this recorded size, must decompress.
        bool decodes;
    } cases[] = {
        {"intact", good, plain.size(), true},
        {"recorded size too small", good, plain.size() - 1, false},
        {"recorded size too large", good, plain.size() + 1, false},
        {"truncated stream", truncated, plain.size(), false},
        {"bytes after the stream", trailing, plain.size(), false},
        {"not a stream", garbage, 4, false},
        {"empty", {}, 0, false},
    };
    for (const Case& c : cases) {
        const auto out = brotli_decompress(c.stored, c.plain_size);
        EXPECT_EQ(out.has_value(), c.decodes) << c.name;
        if (out) {
            EXPECT_EQ(text_of(*out), plain) << c.name;
        }
    }
    // An empty input still makes a non-empty stream that decodes to zero bytes, unlike the empty
    // stored case above, which must fail.
    EXPECT_TRUE(brotli_decompress(brotli(""), 0).has_value());
}

// Yields the values in turn and starts over after the last one. The counter is shared, so every
// copy of the source continues the same sequence.
NonceSource fixed_nonces(std::vector<std::uint64_t> values) {
    auto next = std::make_shared<std::size_t>(0);
    return [values = std::move(values), next]() -> std::optional<std::uint64_t> {
        return values.at((*next)++ % values.size());
    };
}

TEST(AssetServing, PathRulesAndFallBacksInOrder) {
    // Each row gives the requested URI, the table path expected to answer it and the media type
    // sent. Query and fragment are dropped, one trailing slash is dropped, a bare name tries
    // .html, a folder tries index.html, and percent escapes are decoded before lookup. /blob has
    // no extension yet is sent as image/png, so the type does not come from the name alone.
    struct Case {
        const char* uri;
        const char* served;
        const char* media;
    } cases[] = {
        {"tarvo://localhost/", "/index.html", "text/html"},
        {"tarvo://localhost", "/index.html", "text/html"},
        {"tarvo://localhost/index.html?x=1#top", "/index.html", "text/html"},
        {"tarvo://localhost/src/mod.mjs?v=1.0.0", "/src/mod.mjs", "text/javascript"},
        {"tarvo://localhost/src/mod.mjs/", "/src/mod.mjs", "text/javascript"},
        {"tarvo://localhost/about", "/about.html", "text/html"},
        {"tarvo://localhost/docs", "/docs/index.html", "text/html"},
        {"tarvo://localhost/docs/", "/docs/index.html", "text/html"},
        {"tarvo://localhost/a%20b.txt", "/a b.txt", "text/plain"},
        {"tarvo://localhost/%73rc/mod.mjs", "/src/mod.mjs", "text/javascript"},
        {"tarvo://localhost/blob", "/blob", "image/png"},
        // Only one trailing "/" is dropped, matching is case-sensitive, and anything else
        // that no rule finds is answered with the page.
        {"tarvo://localhost/about//", "/index.html", "text/html"},
        {"tarvo://localhost/SRC/mod.mjs", "/index.html", "text/html"},
        {"tarvo://localhost/no/such/thing", "/index.html", "text/html"},
        {"tarvo://localhost/%zz", "/index.html", "text/html"},
        {"tarvo://localhost/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html"},
    };
    for (const Case& c : cases) {
        // A fixed nonce keeps the page answers the same on every run.
        const auto served = serve_request(table(), kPolicy, c.uri, fixed_nonces({7}));
        ASSERT_TRUE(served.has_value()) << c.uri;
        EXPECT_EQ(served->path, c.served) << c.uri;
        EXPECT_EQ(served->media_type, c.media) << c.uri;
        // Only .html answers carry a policy.
        EXPECT_EQ(served->policy.has_value(), std::string_view(c.served).ends_with(".html")) << c.uri;
    }
}

TEST(AssetServing, NothingIsServedWithoutTheLastFallBack) {
    // A table without "/index.html": a miss is a miss.
    const std::vector<std::uint8_t> stream = brotli("x");
    // The stored stream is followed by its plain size, 1 byte for "x".
    const AssetEntry entries[] = {{"/a.txt", stream, 1}};
    const std::int32_t slots[] = {0};
    const AssetTable small{entries, slots, 0, {}, {}};
    EXPECT_TRUE(serve_request(small, kPolicy, "tarvo://localhost/a.txt").has_value());
    EXPECT_FALSE(serve_request(small, kPolicy, "tarvo://localhost/b.txt").has_value());
}

TEST(AssetServing, PagePolicyCarriesTheHashesAndTheNonceWrittenIntoThePage) {
    // The nonce's decimal form appears both in the policy and in the page.
    const auto served = serve_request(table(), kPolicy, "tarvo://localhost/", fixed_nonces({1234567890123456789ULL}));
    ASSERT_TRUE(served.has_value());
    const std::vector<std::string> hashes = asset_csp_hashes(table(), "/index.html");
    ASSERT_EQ(hashes.size(), 2u);
    // The hashes join script-src after its configured sources, and the nonce is added to the end
    // of style-src; every other directive stays as configured.
    EXPECT_EQ(*served->policy, "default-src 'self' asset:; script-src 'self' 'unsafe-inline' 'unsafe-eval' " +
                                   hashes[0] + " " + hashes[1] +
                                   "; style-src 'self' 'unsafe-inline' 'nonce-1234567890123456789'; img-src 'self' "
                                   "data: blob:; connect-src 'self' asset:");
    const std::string body = text_of(served->body);
    EXPECT_NE(body.find("<style nonce=\"1234567890123456789\">"), std::string::npos);
    EXPECT_EQ(body.find(kStyleNoncePlaceholder), std::string::npos);
    // Everything but the placeholder is served as stored.
    EXPECT_EQ(body, replace_all(read_file(kFixture / "index.html"), kStyleNoncePlaceholder, "1234567890123456789"));
}

TEST(AssetServing, EveryResponseAndEveryPlaceholderGetsItsOwnNonce) {
    // No nonce source is passed here, so the default source is used, and the two answers must get
    // different nonces.
    const auto first = serve_request(table(), kPolicy, "tarvo://localhost/");
    const auto second = serve_request(table(), kPolicy, "tarvo://localhost/");
    ASSERT_TRUE(first && second);
    const std::regex nonce("'nonce-([0-9]+)'");
    std::smatch a;
    std::smatch b;
    ASSERT_TRUE(std::regex_search(*first->policy, a, nonce));
    ASSERT_TRUE(std::regex_search(*second->policy, b, nonce));
    EXPECT_NE(a[1].str(), b[1].str());
    EXPECT_NE(text_of(first->body).find("nonce=\"" + a[1].str() + "\""), std::string::npos);

    const std::string two = std::string("<style nonce=\"") + std::string(kStyleNoncePlaceholder) + "\"></style><style nonce=\"" +
                            std::string(kStyleNoncePlaceholder) + "\"></style>";
    const std::vector<std::uint8_t> stream = brotli(two);
    const AssetEntry entries[] = {{"/index.html", stream, two.size()}};
    const std::int32_t slots[] = {0};
    const AssetTable page{entries, slots, 0, {}, {}};
    // Nonces 11 and 22 are drawn in order, one for each placeholder, and both are listed in
    // style-src.
    const auto served = serve_request(page, kPolicy, "tarvo://localhost/", fixed_nonces({11, 22}));
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(text_of(served->body), "<style nonce=\"11\"></style><style nonce=\"22\"></style>");
    EXPECT_NE(served->policy->find("style-src 'self' 'unsafe-inline' 'nonce-11' 'nonce-22';"), std::string::npos);
}

TEST(AssetServing, NoPageWhenNoNonceCanBeDrawn) {
    const NonceSource broken = [] { return std::optional<std::uint64_t>(); };
    // A page needs a nonce, so when none can be drawn the page is not served at all.
    EXPECT_FALSE(serve_request(table(), kPolicy, "tarvo://localhost/", broken).has_value());
    // Files without a placeholder need no nonce.
    EXPECT_TRUE(serve_request(table(), kPolicy, "tarvo://localhost/src/mod.mjs", broken).has_value());
}

TEST(AssetServing, PolicyDirectivesAreExtendedNotReordered) {
    struct Case {
        const char* configured;
        const char* expected;
    } cases[] = {
        {"script-src 'unsafe-eval' 'self'; style-src 'self'", "script-src 'self' 'unsafe-eval' H; style-src 'self' 'nonce-5'"},
        {"img-src data:", "img-src data:; script-src 'self' H; style-src 'self' 'nonce-5'"},
        {"  default-src 'self' ;; style-src 'self'  ", "default-src 'self'; style-src 'self' 'nonce-5'; script-src 'self' H"},
    };
    for (const Case& c : cases) {
        // Uses the hash list {"H"} and nonce 5. Directives keep their configured order and missing
        // ones are added at the end, each new one starting with 'self'. In script-src, 'self' is
        // placed first. Extra blanks and empty directives are dropped.
        EXPECT_EQ(page_policy(c.configured, {"H"}, {5}), c.expected) << c.configured;
    }
}

}  // namespace
}  // namespace tarvo::shell
