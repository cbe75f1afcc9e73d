// Build-time packer: turns the assembled front-end folder into the asset table compiled into
// the executable, and embeds the configuration data files.
//
//   tarvo_pack assets <front-end dir> <out.cpp>
//       every regular file below the folder becomes an entry "/relative/path", stored as one
//       Brotli stream (22-bit window); identical contents share one stream; script hashes of
//       every module (.mjs) and of every inline script of each .html page.
//   tarvo_pack data <out.cpp> <qualified::function>=<file> ...
//       each file becomes a function returning its bytes as a std::string_view.
//
// The output is written only when it differs from what is there, so unchanged inputs do not
// recompile the executable.

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/asset_hash.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kBrotliWindowBits = 22;  // 4 MiB: wider than any served file, and the decoder's memory stays small
constexpr int kBrotliQuality = BROTLI_MAX_QUALITY;

[[noreturn]] void die(const std::string& message) {
    std::cerr << "tarvo_pack: " << message << '\n';
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        die("cannot read " + path.string());
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (fs::exists(path, ec) && read_file(path) == text) {
        return;
    }
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            die("cannot write " + tmp.string());
        }
    }
    fs::rename(tmp, path);
}

std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// The HTML parser also turns a lone CR into LF before the browser sees an inline script's
// text; hashing anything else would block the script.
std::string html_newlines(std::string_view text) {
    std::string out = crlf_to_lf(text);
    std::replace(out.begin(), out.end(), '\r', '\n');
    return out;
}

std::string sha256_source(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        die("SHA-256 failed");
    }
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> b64{};
    const int written = EVP_EncodeBlock(b64.data(), digest.data(), static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(b64.data()), static_cast<std::size_t>(written)) + "'";
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < needle.size() && match; ++j) {
            match = lower(hay[i + j]) == needle[j];
        }
        if (match) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Does a start tag's attribute text carry a src attribute?
bool has_src_attribute(std::string_view attributes) {
    std::size_t at = 0;
    while ((at = find_ci(attributes, "src", at)) != std::string_view::npos) {
        const bool starts = at == 0 || is_space(attributes[at - 1]);
        std::size_t after = at + 3;
        while (after < attributes.size() && is_space(attributes[after])) {
            ++after;
        }
        const bool ends = after >= attributes.size() || attributes[after] == '=' || attributes[after] == '/' ||
                          attributes[after] == '>';
        if (starts && ends) {
            return true;
        }
        at += 3;
    }
    return false;
}

// The text of every inline script element (no src attribute), in document order.
std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = find_ci(html, "<script", at)) != std::string_view::npos) {
        const std::size_t name_end = at + 7;
        if (name_end >= html.size() || !(is_space(html[name_end]) || html[name_end] == '>')) {
            at = name_end;
            continue;
        }
        const std::size_t tag_end = html.find('>', name_end);
        if (tag_end == std::string_view::npos) {
            die("unterminated <script> tag");
        }
        const std::size_t close = find_ci(html, "</script", tag_end + 1);
        if (close == std::string_view::npos) {
            die("<script> without </script>");
        }
        if (!has_src_attribute(html.substr(name_end, tag_end - name_end))) {
            scripts.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
        }
        at = close + 8;
    }
    return scripts;
}

std::string brotli_compress(const std::string& plain, bool text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0) {
        size = plain.size() + 1024;
    }
    std::string out(size, '\0');
    if (BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                              plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
        die("Brotli compression failed");
    }
    out.resize(size);
    // Check the round trip here rather than find a bad stream in the running program.
    std::string back(plain.size(), '\0');
    std::size_t back_size = back.size();
    if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()), &back_size,
                                reinterpret_cast<std::uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        back_size != plain.size() || back != plain) {
        die("Brotli round trip failed");
    }
    return out;
}

bool has_suffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_text_type(std::string_view path) {
    for (const char* ext : {".html", ".mjs", ".js", ".css", ".svg", ".json", ".txt"}) {
        if (has_suffix(path, ext)) {
            return true;
        }
    }
    return false;
}

void emit_bytes(std::ostringstream& out, std::string_view bytes) {
    constexpr std::size_t kPerLine = 24;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
        if (i % kPerLine == kPerLine - 1) {
            out << '\n';
        }
    }
}

std::string cpp_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct Entry {
    std::string path;
    std::size_t stream = 0;
    std::size_t plain_size = 0;
};

int pack_assets(const fs::path& dir, const fs::path& out_path) {
    if (!fs::is_directory(dir)) {
        die("not a folder: " + dir.string());
    }
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        if (item.is_regular_file()) {
            files.push_back(item.path());
        }
    }
    std::vector<Entry> entries;
    std::vector<std::string> streams;
    std::map<std::string, std::size_t> stream_of_contents;
    std::vector<std::string> module_hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;

    std::vector<std::pair<std::string, fs::path>> named;
    for (const fs::path& file : files) {
        std::string path(1, '/');
        path += fs::relative(file, dir).generic_string();
        named.emplace_back(std::move(path), file);
    }
    std::sort(named.begin(), named.end());
    for (const auto& [path, file] : named) {
        const std::string plain = read_file(file);
        auto [it, fresh] = stream_of_contents.emplace(plain, streams.size());
        if (fresh) {
            streams.push_back(brotli_compress(plain, is_text_type(path)));
        }
        entries.push_back({path, it->second, plain.size()});
        if (has_suffix(path, ".mjs")) {
            module_hashes.push_back(sha256_source(crlf_to_lf(plain)));
        }
        if (has_suffix(path, ".html")) {
            std::vector<std::string> hashes;
            for (const std::string& script : inline_scripts(plain)) {
                hashes.push_back(sha256_source(html_newlines(script)));
            }
            if (!hashes.empty()) {
                page_hashes.emplace_back(path, std::move(hashes));
            }
        }
    }

    // Perfect hash: the smallest power-of-two table at least twice the entry count, and the
    // first seed under which no two paths share a slot.
    std::size_t slot_count = 1;
    while (slot_count < 2 * entries.size() + 1) {
        slot_count <<= 1;
    }
    std::vector<std::int32_t> slots;
    std::uint64_t seed = 0;
    for (;; ++seed) {
        slots.assign(slot_count, -1);
        bool clash = false;
        for (std::size_t i = 0; i < entries.size() && !clash; ++i) {
            auto& slot = slots[tarvo::shell::asset_path_hash(entries[i].path, seed) & (slot_count - 1)];
            clash = slot >= 0;
            slot = static_cast<std::int32_t>(i);
        }
        if (!clash) {
            break;
        }
        if (seed > 1'000'000) {
            slot_count <<= 1;
            seed = 0;
        }
    }

    std::ostringstream out;
    out << "// Generated by tools/tarvo_pack.cpp from the assembled front end. Do not edit.\n"
        << "#include \"shell/asset_table.hpp\"\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < streams.size(); ++i) {
        out << "alignas(16) const std::uint8_t kStream" << i << "[] = {\n";
        emit_bytes(out, streams[i]);
        if (streams[i].empty()) {
            out << '0';
        }
        out << "\n};\n\n";
    }
    out << "const tarvo::shell::AssetEntry kEntries[] = {\n";
    for (const Entry& entry : entries) {
        out << "    {" << cpp_string(entry.path) << ", {kStream" << entry.stream << ", "
            << streams[entry.stream].size() << "}, " << entry.plain_size << "},\n";
    }
    if (entries.empty()) {
        out << "    {\"\", {}, 0},\n";
    }
    out << "};\n\nconst std::int32_t kSlots[] = {";
    for (std::size_t i = 0; i < slots.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << slots[i] << ',';
    }
    out << "\n};\n\nconst std::string_view kModuleHashes[] = {\n";
    for (const std::string& hash : module_hashes) {
        out << "    " << cpp_string(hash) << ",\n";
    }
    if (module_hashes.empty()) {
        out << "    \"\",\n";
    }
    out << "};\n\n";
    for (std::size_t i = 0; i < page_hashes.size(); ++i) {
        out << "const std::string_view kPage" << i << "Hashes[] = {\n";
        for (const std::string& hash : page_hashes[i].second) {
            out << "    " << cpp_string(hash) << ",\n";
        }
        out << "};\n";
    }
    out << "\nconst tarvo::shell::PageHashes kPageHashes[] = {\n";
    for (std::size_t i = 0; i < page_hashes.size(); ++i) {
        out << "    {" << cpp_string(page_hashes[i].first) << ", kPage" << i << "Hashes},\n";
    }
    if (page_hashes.empty()) {
        out << "    {\"\", {}},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "const tarvo::shell::AssetTable& tarvo::shell::compiled_asset_table() {\n"
        << "    static const AssetTable table{\n"
        << "        std::span<const AssetEntry>(kEntries, " << entries.size() << "),\n"
        << "        kSlots,\n"
        << "        " << seed << "ULL,\n"
        << "        std::span<const std::string_view>(kModuleHashes, " << module_hashes.size() << "),\n"
        << "        std::span<const PageHashes>(kPageHashes, " << page_hashes.size() << "),\n"
        << "    };\n    return table;\n}\n";
    write_if_changed(out_path, out.str());

    std::size_t plain_total = 0;
    std::size_t stored_total = 0;
    for (const Entry& entry : entries) {
        plain_total += entry.plain_size;
    }
    for (const std::string& stream : streams) {
        stored_total += stream.size();
    }
    std::cout << "tarvo_pack: " << entries.size() << " entries (" << streams.size() << " streams), " << plain_total
              << " bytes plain, " << stored_total << " stored, " << module_hashes.size() << " module hashes\n";
    return 0;
}

int pack_data(const fs::path& out_path, const std::vector<std::string>& pairs) {
    std::ostringstream out;
    out << "// Generated by tools/tarvo_pack.cpp. Do not edit.\n#include <string_view>\n\n";
    std::size_t index = 0;
    for (const std::string& pair : pairs) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            die("expected name=file, got " + pair);
        }
        const std::string name = pair.substr(0, eq);
        const std::string bytes = read_file(pair.substr(eq + 1));
        const std::size_t split = name.rfind("::");
        const std::string ns = split == std::string::npos ? "" : name.substr(0, split);
        const std::string fn = split == std::string::npos ? name : name.substr(split + 2);
        out << "namespace {\nalignas(16) const unsigned char kData" << index << "[] = {\n";
        emit_bytes(out, bytes);
        out << "0\n};\n}  // namespace\n";
        if (!ns.empty()) {
            out << "namespace " << ns << " {\n";
        }
        out << "std::string_view " << fn << "() {\n    return {reinterpret_cast<const char*>(kData" << index << "), "
            << bytes.size() << "};\n}\n";
        if (!ns.empty()) {
            out << "}  // namespace " << ns << "\n";
        }
        out << '\n';
        ++index;
    }
    write_if_changed(out_path, out.str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "assets") {
        return pack_assets(args[1], args[2]);
    }
    if (args.size() >= 2 && args[0] == "data") {
        return pack_data(args[1], {args.begin() + 2, args.end()});
    }
    std::cerr << "usage: tarvo_pack assets <dir> <out.cpp> | tarvo_pack data <out.cpp> <name>=<file>...\n";
    return 2;
}
