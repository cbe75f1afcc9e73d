// Writes the seed corpora of the fuzz targets: small containers sealed under the fixed key
// (well-formed ones and a few typical damages) and a handful of base64 texts.
//   make_fuzz_seeds <corpus dir>   (writes <dir>/container/* and <dir>/base64/*)
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/v3_container.hpp"
#include "engine/v3_crypto.hpp"
#include "fuzz_key.hpp"

namespace {

using namespace tarvo::engine;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Builds a whole container text: the magic line, the header line, one sealed line per block, and
// an end line carrying the block count and the SHA-256 of all plaintext. Each builder's last
// character is dropped and `eol` is put in its place, so the same content can also be written with
// "\r\n" line ends.
std::string container(const std::vector<Bytes>& blocks, const std::string& name, const std::string& eol = "\n") {
    const V3Key key = tarvo::fuzz::fixed_key();
    // A fixed salt and fixed nonces make every run write byte-identical seeds.
    const Bytes salt(kV3SaltBytes, 0x5A);
    // The sum of all block sizes goes into the header and into each block's associated data;
    // "hello " plus "world" gives 11.
    std::uint64_t total = 0;
    for (const auto& b : blocks) total += b.size();
    std::string out = std::string(kV3Magic) + eol;
    std::string header = build_v3_header_line(build_v3_header_json(name, "text/plain", total, salt));
    header.pop_back();
    out += header + eol;
    Sha256 sha;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Every byte of the nonce is the block index plus one, so each block of a container has
        // its own nonce.
        const Bytes nonce(kV3NonceBytes, static_cast<std::uint8_t>(i + 1));
        const auto sealed = encrypt_v3_block(key, nonce, v3_block_aad(i, blocks[i].size(), total), blocks[i]);
        std::string line;
        build_v3_block_line(line, i, blocks[i].size(), nonce, sealed);
        line.pop_back();
        out += line + eol;
        // The hash runs over the plaintext in block order and feeds the end line.
        sha.update(blocks[i]);
    }
    std::string end = build_v3_end_line(blocks.size(), sha.finish());
    end.pop_back();
    return out + end + eol;
}

void put(const std::filesystem::path& path, const std::string& text) {
    // Writes the text byte for byte; a failed write is not reported.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 unless exactly one argument, the corpus folder, is given.
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "container");
    std::filesystem::create_directories(dir / "base64");
    // Kept apart because the two damaged seeds below are cut from it.
    const std::string two = container({bytes_of("hello "), bytes_of("world")}, "notes.txt");
    put(dir / "container" / "empty_file", container({}, "empty.bin"));
    put(dir / "container" / "two_blocks", two);
    put(dir / "container" / "crlf", container({bytes_of("abc")}, "a \"quoted\" \xC3\xA9.txt", "\r\n"));
    // Everything before the last "END:" line, so a container without an end line.
    put(dir / "container" / "cut_after_block", two.substr(0, two.rfind("END:")));
    // An end line that carries only a block count.
    put(dir / "container" / "end_count_only", two.substr(0, two.rfind("END:")) + "END:2\n");
    put(dir / "container" / "not_a_container", "Dear diary,\ntoday nothing happened.\n");
    // Canonical texts of one, two and six bytes, next to texts the strict decoder refuses: spare
    // bits, a lone character, only padding, a blank and early padding.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"empty", ""},          {"one_byte", "Zg=="},       {"two_bytes", "Zm8="},        {"six_bytes", "Zm9vYmFy"},
        {"spare_bits", "Zh=="}, {"one_character", "A"},     {"only_padding", "===="},     {"blank", "Zm9v YmFy"},
        {"early_padding", "Z=9v"},
    };
    for (const auto& [name, text] : texts) put(dir / "base64" / name, text);
    return 0;
}
