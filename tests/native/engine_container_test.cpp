/*
 * Tests for the V3 large-file container. They cover building the header JSON and the header, block
 * and end lines, parsing number fields, the bounded LineReader over a ByteSource, and
 * V3ContainerReader. read_container drives the reader the way a caller must: read_header first,
 * then derive a key from the password and the header's salt, then call next_block until it reports
 * the end or an error, gathering plaintext through a callback. The V3Reader fixture holds a
 * two-block container ("hello " and "world") whose lines are the magic, the header, block 0, block
 * 1 and the end line. Tests replace single lines to make damaged or tolerated forms, then compare
 * the exact error text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "engine/v3_container.hpp"
#include "engine/v3_reader.hpp"
#include "engine_test_support.hpp"

namespace {

using namespace tarvo::engine;
using namespace tarvo::testing;
namespace base64 = tarvo::base64;

TEST(V3Header, JsonIsCompactWithSortedKeysAndEscapedName) {
    const std::string name = std::string("a\"b\\c\x01\x1f\b\f\n\r\t/\x7f") + "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const Bytes salt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // A size of UINT64_MAX checks that the full 64-bit range is written and read back without
    // loss.
    const std::string json = build_v3_header_json(name, "image/png", 18446744073709551615ULL, salt);
    // Keys come out sorted with no spaces. chunkSize, cipher, iterations, kdf and version are
    // fixed by the builder, and salt is the base64 of the 16 bytes.
    EXPECT_EQ(json,
              "{\"chunkSize\":10485760,\"cipher\":\"AES-256-GCM\",\"iterations\":300000,"
              "\"kdf\":\"PBKDF2WithHmacSHA256\","
              "\"name\":\"a\\\"b\\\\c\\u0001\\u001f\\b\\f\\n\\r\\t/\x7f\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\","
              "\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\",\"size\":18446744073709551615,\"type\":\"image/png\","
              "\"version\":3}");
    // The reader gets the same name back.
    auto fields = parse_v3_header_json(bytes_of(json));
    ASSERT_TRUE(fields) << fields.error();
    EXPECT_EQ(fields->name, name);
    EXPECT_EQ(fields->size, 18446744073709551615ULL);

    const std::string line = build_v3_header_line(json);
    EXPECT_TRUE(line.starts_with("HEADER:"));
    EXPECT_EQ(line.back(), '\n');
    // The line is "HEADER:" (7 bytes), then the base64 JSON, then '\n', so substr(7, size - 8)
    // strips both ends.
    EXPECT_EQ(line.substr(7, line.size() - 8), base64::encode(bytes_of(json)));
}

TEST(V3Header, IllFormedNameStillGivesValidJson) {
    // The byte 0xFF is not valid UTF-8 and is written as U+FFFD (EF BF BD), so the JSON still
    // parses. An empty salt reads back empty.
    const std::string json = build_v3_header_json("bad\xFFname", "x", 0, {});
    auto fields = parse_v3_header_json(bytes_of(json));
    ASSERT_TRUE(fields) << fields.error();
    EXPECT_EQ(fields->name, "bad\xEF\xBF\xBDname");
    EXPECT_TRUE(fields->salt.empty());
}

TEST(V3Lines, AadAndLineLayout) {
    // The AAD joins the block index, the block's plain size and the total size. For example,
    // 20000000 bytes in chunks of 10485760 leave block 1 with 20000000 - 10485760 = 9514240 bytes.
    EXPECT_EQ(v3_block_aad(1, 9514240, 20000000), "TARVO-FILE-V3|1|9514240|20000000");
    EXPECT_EQ(v3_block_aad(0, 0, 0), "TARVO-FILE-V3|0|0|0");

    // The line starts non-empty to show that build_v3_block_line replaces its contents rather than
    // appending.
    std::string line = "left over";
    const Bytes nonce(12, 0xFF);
    const Bytes sealed = bytes_of("0123456789abcdefXYZ");
    build_v3_block_line(line, 7, 3, nonce, sealed);
    // The layout is BLOCK:index:size:nonce:data. Twelve 0xFF bytes encode as sixteen '/'
    // characters.
    EXPECT_EQ(line, "BLOCK:7:3:////////////////:" + base64::encode(sealed) + "\n");

    const Bytes digest(32, 0);
    // The end line is END:block count:base64 of a 32-byte digest. Thirty-two zero bytes give 43
    // 'A' characters and one '='.
    EXPECT_EQ(build_v3_end_line(0, digest), "END:0:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n");
}

TEST(V3Lines, NumberFields) {
    // A single optional '+' and any leading zeros are accepted, up to UINT64_MAX. Everything else
    // is refused: empty, a sign alone, a minus, blanks, a decimal point, hex, one past the maximum
    // and non-ASCII digits.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0},     {"7", 7},     {"+7", 7},  {"007", 7},  {"+000", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt}, {"", std::nullopt},  {"+", std::nullopt},
        {"++1", std::nullopt}, {"-1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"\xD9\xA1", std::nullopt},  // Arabic-Indic one
    };
    for (const auto& [field, value] : cases) EXPECT_EQ(parse_v3_number(field), value) << field;
}

// A source that never ends: the reader must give up at the bound, not read on.
class EndlessSource final : public ByteSource {
public:
    // It fills every request in full and counts the bytes served, so the test can prove the reader
    // stopped early.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
        std::fill(into.begin(), into.end(), 'A');
        served += into.size();
        return into.size();
    }
    std::size_t served = 0;
};

TEST(V3LineReader, BoundIsCheckedBeforeTheLineIsReadWhole) {
    EndlessSource endless;
    LineReader reader(endless);
    std::string line;
    auto got = reader.next(line);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "V3 line too long");
    // The reader may overshoot by at most one buffer, which shows the bound is checked as data
    // arrives rather than after the whole line is held.
    EXPECT_LE(endless.served, kV3MaxLineBytes + LineReader::kDefaultBufferBytes);

    // A tighter bound for one line holds for that line only.
    {
        const Bytes bytes = bytes_of("0123456789\n0123456789A\n0123456789A\n");
        MemoryByteSource source(bytes);
        // With a 4-byte buffer, lines cross buffer ends. The second argument of next is a bound
        // for that call alone.
        LineReader lines(source, 4);
        ASSERT_TRUE(lines.next(line, 10));
        EXPECT_EQ(line, "0123456789");
        // Without a per-call bound, the default allows the 11-byte line.
        ASSERT_TRUE(lines.next(line));
        EXPECT_EQ(line, "0123456789A");
        auto longer = lines.next(line, 10);
        ASSERT_FALSE(longer);
        EXPECT_EQ(longer.error(), "V3 line too long");
    }

    // The bound itself is allowed, one byte more is not; the line feed does not count.
    for (const std::size_t length : {kV3MaxLineBytes, kV3MaxLineBytes + 1}) {
        const std::string text = std::string(length, 'B') + "\nnext";
        const Bytes bytes = bytes_of(text);
        MemoryByteSource source(bytes);
        LineReader lines(source);
        auto first = lines.next(line);
        if (length == kV3MaxLineBytes) {
            // next yields an expected bool: true means a line was produced, false means the input
            // ended.
            ASSERT_TRUE(first && *first);
            EXPECT_EQ(line.size(), length);
            ASSERT_TRUE(lines.next(line));
            EXPECT_EQ(line, "next");
        } else {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error(), "V3 line too long");
        }
    }
}

TEST(V3LineReader, SplitsOnLineFeedOnlyAndChecksUtf8) {
    // Only '\n' ends a line, so '\r' stays inside it. Two line feeds in a row give an empty line,
    // and a final line with no line feed is still returned.
    const Bytes text = bytes_of("a\r\nb\rc\n\nlast");
    MemoryByteSource source(text);
    LineReader reader(source, 2);  // a tiny buffer makes lines cross buffer ends
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        auto got = reader.next(line);
        ASSERT_TRUE(got);
        // false marks the end of input, after "last" has been delivered.
        if (!*got) break;
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a\r", "b\rc", "", "last"}));

    // The first line is fine; the second holds a lead byte followed by a byte that cannot continue
    // it, and its read fails.
    const Bytes bad_text = bytes_of("ok\n\xC3(\n");
    MemoryByteSource bad(bad_text);
    LineReader bad_reader(bad);
    ASSERT_TRUE(bad_reader.next(line));
    auto got = bad_reader.next(line);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "stream did not contain valid UTF-8");
}

struct ReadOutcome {
    std::string error;  // "" when the container opened
    Bytes plain;
    std::uint64_t blocks = 0;
    V3HeaderFields header;
};

ReadOutcome read_container(const std::string& text, const std::string& password = "pw") {
    const Bytes bytes = bytes_of(text);
    MemoryByteSource source(bytes);
    V3ContainerReader reader(source, 4096);
    ReadOutcome out;
    auto header = reader.read_header();
    if (!header) {
        out.error = header.error();
        return out;
    }
    out.header = *header;
    // The key depends only on the password and the salt from the header, so read_header must run
    // first.
    const V3Key key = quick_key(password, header->salt);
    // The callback receives each block's plaintext in order. Returning success lets reading go on.
    const auto collect = [&](std::span<const std::uint8_t> plain) -> std::expected<void, std::string> {
        out.plain.insert(out.plain.end(), plain.begin(), plain.end());
        return {};
    };
    for (;;) {
        // An error ends the loop with its text, and false means the end line was read. Plaintext
        // already delivered stays in out.plain, which BlocksBeforeTheFirstBadLineAreDelivered
        // relies on.
        auto block = reader.next_block(key, collect);
        if (!block) {
            out.error = block.error();
            break;
        }
        if (!*block) break;
    }
    out.blocks = reader.blocks_read();
    return out;
}

// The line is split at every colon, the piece at index piece is replaced (0 is the tag), and the
// pieces are joined again with colons. For example, "BLOCK:0:6:n:d" with piece 2 set to "7" gives
// "BLOCK:0:7:n:d". pieces.at throws if the index is past the last piece.
std::string replace_piece(const std::string& line, std::size_t piece, const std::string& value) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto colon = line.find(':', start);
        pieces.push_back(line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    pieces.at(piece) = value;
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? ":" : "") + pieces[i];
    return out;
}

std::string b64(const Bytes& b) { return base64::encode(b); }

class V3Reader : public ::testing::Test {
protected:
    const Bytes first = bytes_of("hello ");
    const Bytes second = bytes_of("world");
    const FixtureContainer fixture = make_fixture({first, second});
    const FixtureOptions options;

    // The fixture with line i replaced.
    std::string with_line(std::size_t i, const std::string& with) const {
        FixtureContainer c = fixture;
        c.lines.at(i) = with;
        return c.text();
    }
    // Only the header line changes, so the blocks stay sealed for the fixture's original salt and
    // size.
    std::string header_json(const std::string& json) const {
        FixtureContainer c = fixture;
        c.lines[1] = header_line_for(json);
        return c.text();
    }
};

TEST_F(V3Reader, DamagedContainersFailWithTheirOwnText) {
    const std::string salt = b64(options.salt);
    const V3Key key = quick_key("pw", options.salt);
    // The magic and header lines with their line feeds serve as the start of hand-built
    // containers.
    const std::string magic_header = fixture.lines[0] + "\n" + fixture.lines[1] + "\n";

    // A block sealed with a size field that does not match its plain length.
    const Bytes nonce(12, 0x33);
    // The AAD claims 5 of 11 bytes, matching the line's size field and the header's size, so
    // authentication passes. The plaintext "four" has 4 bytes, so only the length check can catch
    // it, giving "V3 block size mismatch".
    const auto lying = encrypt_v3_block(key, nonce, v3_block_aad(0, 5, 11), bytes_of("four"));
    const std::string lying_line = "BLOCK:0:5:" + b64(nonce) + ":" + b64(lying);

    struct Case {
        std::string what;
        std::string container;
        std::string error;
    };
    // Several cases show which check runs first. "-0" fails as an index before the bad size is
    // looked at. Swapping whole block lines is a block order mismatch, but swapping their indexes
    // too fails authentication, because the index is in the AAD. Editing a size field, the header
    // size, or using a nonce of the wrong length also fails as a wrong password. A last line
    // without a line feed is still parsed, so a block line cut short gives a base64 error.
    const std::vector<Case> cases = {
        {"empty file", "", "Not a Tarvo V3 large file"},
        {"byte-order mark before the magic", "\xEF\xBB\xBF" + fixture.text(), "Not a Tarvo V3 large file"},
        {"older format", "TARVO-FILE-V2\n" + magic_header, "Not a Tarvo V3 large file"},
        {"plain text", "Dear diary,\ntoday\n", "Not a Tarvo V3 large file"},
        {"binary file", "\x89PNG\r\n\x1a\n\xff\xd8", "stream did not contain valid UTF-8"},
        {"invalid UTF-8 in a later line", with_line(3, "BLOCK:\xFF"), "stream did not contain valid UTF-8"},
        {"magic only", "TARVO-FILE-V3\n", "Invalid V3 header"},
        {"blank before HEADER:", with_line(1, " " + fixture.lines[1]), "Invalid V3 header"},
        {"header not base64 padded", with_line(1, "HEADER:Zm9"), "Tarvo V3 BASE64: Invalid padding"},
        {"header with a blank inside", with_line(1, "HEADER:Zm9v YmFy"), "Tarvo V3 BASE64: Invalid symbol 32, offset 4."},
        {"header JSON cut short", header_json("{"), "Tarvo V3 HEADER: EOF while parsing an object at line 1 column 1"},
        {"header JSON empty", header_json(""), "Tarvo V3 HEADER: EOF while parsing a value at line 1 column 0"},
        {"header JSON with a fault on its second line", header_json("{\n\"salt\": x}"),
         "Tarvo V3 HEADER: expected value at line 2 column 9"},
        {"header JSON followed by more", header_json("{\"salt\":\"" + salt + "\"} 1"),
         "Tarvo V3 HEADER: trailing characters at line 1 column 37"},
        {"byte-order mark before the header JSON", header_json("\xEF\xBB\xBF{\"salt\":\"" + salt + "\"}"),
         "Tarvo V3 HEADER: expected value at line 1 column 1"},
        {"header is an array", header_json("[\"salt\"]"), "Missing V3 salt"},
        {"header is a number", header_json("42"), "Missing V3 salt"},
        {"header without salt", header_json("{\"name\":\"a\",\"size\":11}"), "Missing V3 salt"},
        {"salt not a string", header_json("{\"salt\":16}"), "Missing V3 salt"},
        {"salt not base64", header_json("{\"salt\":\"A\"}"), "Tarvo V3 BASE64: Invalid input length: 1"},
        {"empty line between blocks", magic_header + fixture.lines[2] + "\n\n" + fixture.lines[3] + "\n",
         "Invalid V3 block"},
        {"short line", with_line(3, "END"), "Invalid V3 block"},
        {"unknown line", with_line(3, "BLOB:1:5:x:y"), "Invalid V3 block"},
        {"blank before BLOCK:", with_line(2, " " + fixture.lines[2]), "Invalid V3 block"},
        {"sixth piece", with_line(2, fixture.lines[2] + ":"), "Invalid V3 block layout"},
        {"four pieces", with_line(2, "BLOCK:0:6:" + b64(Bytes(12, 0x10))), "Invalid V3 block layout"},
        {"index not a number", with_line(2, replace_piece(fixture.lines[2], 1, "x")), "Invalid V3 block index"},
        {"index empty", with_line(2, replace_piece(fixture.lines[2], 1, "")), "Invalid V3 block index"},
        {"index too large", with_line(2, replace_piece(fixture.lines[2], 1, "18446744073709551616")),
         "Invalid V3 block index"},
        {"index tested before size",
         with_line(2, replace_piece(replace_piece(fixture.lines[2], 1, "-0"), 2, "x")), "Invalid V3 block index"},
        {"size not a number", with_line(2, replace_piece(fixture.lines[2], 2, "6.0")), "Invalid V3 block size"},
        {"blocks swapped", magic_header + fixture.lines[3] + "\n" + fixture.lines[2] + "\n", "V3 block order mismatch"},
        {"blocks and indexes swapped",
         magic_header + replace_piece(fixture.lines[3], 1, "0") + "\n" + replace_piece(fixture.lines[2], 1, "1") +
             "\n",
         "Wrong password or damaged V3 file"},
        {"nonce of 11 bytes", with_line(2, replace_piece(fixture.lines[2], 3, b64(Bytes(11, 0x10)))),
         "Wrong password or damaged V3 file"},
        {"nonce of 13 bytes", with_line(2, replace_piece(fixture.lines[2], 3, b64(Bytes(13, 0x10)))),
         "Wrong password or damaged V3 file"},
        {"nonce not base64", with_line(2, replace_piece(fixture.lines[2], 3, "EBAQEBAQEBAQEBA")),
         "Tarvo V3 BASE64: Invalid padding"},
        {"data not base64", with_line(2, replace_piece(fixture.lines[2], 4, "Zh==")),
         "Tarvo V3 BASE64: Invalid last symbol 104, offset 1."},
        {"size field edited", with_line(2, replace_piece(fixture.lines[2], 2, "7")), "Wrong password or damaged V3 file"},
        {"header size edited",
         header_json("{\"name\":\"notes.txt\",\"salt\":\"" + salt + "\",\"size\":12}"),
         "Wrong password or damaged V3 file"},
        {"size field that is not the plain length", magic_header + lying_line + "\n", "V3 block size mismatch"},
        {"block count differs", with_line(4, replace_piece(fixture.lines[4], 1, "3")), "V3 block count mismatch"},
        {"block count not a number", with_line(4, replace_piece(fixture.lines[4], 1, "two")), "V3 block count mismatch"},
        {"checksum empty", with_line(4, "END:2:"), "V3 checksum mismatch"},
        {"checksum of other bytes", with_line(4, "END:2:" + b64(Bytes(32, 1))), "V3 checksum mismatch"},
        // A container must end with its complete end line; anything shorter was cut off.
        {"cut after a block", magic_header + fixture.lines[2] + "\n", "Incomplete V3 file"},
        {"cut inside a block line", magic_header + fixture.lines[2].substr(0, 30), "Tarvo V3 BASE64: Invalid padding"},
        {"cut after the header", magic_header, "Incomplete V3 file"},
        {"end line without fields", with_line(4, "END:"), "Incomplete V3 file"},
        {"end line with count only", with_line(4, "END:2"), "Incomplete V3 file"},
    };
    for (const auto& c : cases) {
        const ReadOutcome out = read_container(c.container);
        EXPECT_EQ(out.error, c.error) << c.what;
    }
    // A wrong password fails the same way as damage, with one shared text.
    EXPECT_EQ(read_container(fixture.text(), "wrong").error, "Wrong password or damaged V3 file");
}

TEST_F(V3Reader, BlocksBeforeTheFirstBadLineAreDelivered) {
    // The container ends after the first block line. That block's plaintext reaches the callback
    // and blocks_read counts 1 before the missing end line is reported.
    const ReadOutcome cut = read_container(fixture.lines[0] + "\n" + fixture.lines[1] + "\n" + fixture.lines[2] + "\n");
    EXPECT_EQ(cut.error, "Incomplete V3 file");
    EXPECT_EQ(cut.plain, first);
    EXPECT_EQ(cut.blocks, 1u);
}

TEST_F(V3Reader, TolerantFormsOpen) {
    FixtureContainer padded = fixture;
    // "+000" and "006" parse as index 0 and size 6, and "hello " is 6 bytes, so the block still
    // authenticates.
    padded.lines[2] = replace_piece(replace_piece(padded.lines[2], 1, "+000"), 2, "006");
    // The count "+02" reads as 2, and pieces after the checksum are ignored.
    padded.lines[4] = replace_piece(padded.lines[4], 1, "+02") + ":ignored:pieces";

    // Name and type of other JSON types, a negative size (read as 0); the blocks sealed for 0.
    FixtureOptions zero;
    // The blocks are sealed with a total size of 0, matching the negative header size that reads
    // as 0.
    zero.header_size = 0;
    FixtureContainer defaults = make_fixture({first, second}, zero);
    defaults.lines[1] = header_line_for("{\"name\":5,\"type\":null,\"size\":-3,\"salt\":\"" + b64(zero.salt) + "\"}");

    // Trailing white space on each line is dropped, including CR, tab and no-break space. Blanks
    // may also come before the magic, though not before "HEADER:". Bytes after the end line are
    // never read.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CR LF line ends and trailing blanks", fixture.text("\r\n") },
        {"trailing tabs and no-break spaces", fixture.text("\t\xC2\xA0\n")},
        {"blanks around the magic", "  \t" + fixture.lines[0] + " \n" + fixture.text().substr(fixture.lines[0].size() + 1)},
        {"plus signs and leading zeros", padded.text()},
        {"anything after the end line", fixture.text() + "garbage\n\xFF\xFE"},
        {"header fields of other types", defaults.text()},
    };
    for (const auto& [what, text] : cases) {
        const ReadOutcome out = read_container(text);
        EXPECT_EQ(out.error, "") << what;
        EXPECT_EQ(text_of(out.plain), "hello world") << what;
    }
    // A non-string name and a null type fall back to the default name and type.
    const ReadOutcome d = read_container(defaults.text());
    EXPECT_EQ(d.header.name, "decrypted_file");
    EXPECT_EQ(d.header.type, "application/octet-stream");
    EXPECT_EQ(d.header.size, 0u);

    // Name and type are not authenticated: edited ones come through.
    FixtureContainer renamed = fixture;
    // Only size and salt reach the blocks' authentication, so the new name, the new type and the
    // unknown member are accepted.
    renamed.lines[1] = header_line_for("{\"name\":\"other.bin\",\"salt\":\"" + b64(options.salt) +
                                       "\",\"size\":11,\"type\":\"x/y\",\"extra\":[1]}");
    const ReadOutcome r = read_container(renamed.text());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.header.name, "other.bin");
    EXPECT_EQ(r.header.type, "x/y");
}

TEST_F(V3Reader, EmptyFileContainerHasNoBlocks) {
    // No data gives only three lines: magic, header and an end line with count 0 and a fixed
    // checksum.
    const FixtureContainer empty = make_fixture({});
    ASSERT_EQ(empty.lines.size(), 3u);
    EXPECT_EQ(empty.lines[2], "END:0:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    // No block is decrypted, so any password opens it.
    const ReadOutcome out = read_container(empty.text(), "any password at all");
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.plain.empty());
}

// ---- the header's JSON ----

TEST(V3HeaderJson, FaultsGiveTheReadersDescriptionAndWhereItStopped) {
    // 127 arrays open at once is the deepest nesting allowed, and 128 is refused.
    const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
    std::string nested_members;
    // Each "{\"a\":" is 5 bytes, so the 128th '{' sits at column 127 * 5 + 1 = 636.
    for (int i = 0; i < 128; ++i) nested_members += "{\"a\":";
    nested_members += "1" + std::string(128, '}');
    // Columns count bytes, starting at 1 for the first byte consumed. An error at the end of input
    // reports how many bytes were read, so "" gives column 0 and "   " gives column 3.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a byte-order mark is no white space
        {"\f{}", "expected value at line 1 column 1"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1" + std::string(400, '0'), "number out of range at line 1 column 402"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trUe", "expected ident at line 1 column 3"},
        {"{}\n  x", "trailing characters at line 2 column 3"},
        {"{\"a\":\r\n\"b", "EOF while parsing a string at line 2 column 2"},
        {"{} {}", "trailing characters at line 1 column 4"},
        // Columns count bytes: "ž" and "€" add two and three.
        {"{\"name\":\"\xC5\xBE\xE2\x82\xAC\" x}", "expected `,` or `}` at line 1 column 17"},
        {"[\"\xC5\xBE\",\n\"\xE2\x82\xAC\" 1]", "expected `,` or `]` at line 2 column 7"},
        {"{\"name\":\"\xC3\xA9\xC3\xA9\",}", "trailing comma at line 1 column 16"},
        {"\xC3\xA9", "expected value at line 1 column 1"},
        // An object cut short after a comma waits for a value, as an array does.
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{\"a\":1, \n", "EOF while parsing a value at line 2 column 0"},
        // Control characters: the one that stops the string counts as read, a line feed too.
        {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        // UTF-8 is checked when the closing quotation mark is read; a fault met first wins.
        {"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
        {"{\"k\xED\xA0\x80\":1}", "invalid unicode code point at line 1 column 7"},
        {"\"\xFF", "EOF while parsing a string at line 1 column 2"},
        {"\"\xFF\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xFF\\x\"", "invalid escape at line 1 column 4"},
        // Hex escapes: four bytes must be left; a leading surrogate needs a trailing one.
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD800\\\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
        {"\"\\uD800\\u12\"", "EOF while parsing a string at line 1 column 12"},
        {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13"},
        // At most 127 arrays and objects open; the bracket that opens one more counts as read.
        {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        {"{\"a\":" + std::string(127, '['), "recursion limit exceeded at line 1 column 132"},
        {nested_members, "recursion limit exceeded at line 1 column 636"},
        // A positive exponent is a signed 32-bit number: the digit past it is out of range at
        // once, unless every digit of the number is zero.
        {"1E6744073709551615", "number out of range at line 1 column 12"},
        {"1e2147483648", "number out of range at line 1 column 12"},
        {"0.01e99999999999 x", "number out of range at line 1 column 15"},
        {"0.1e400", "number out of range at line 1 column 7"},
    };
    for (const auto& [json, fault] : cases) {
        auto fields = parse_v3_header_json(bytes_of(json));
        ASSERT_FALSE(fields) << json;
        // Every JSON fault gets the prefix "Tarvo V3 HEADER: ".
        EXPECT_EQ(fields.error(), "Tarvo V3 HEADER: " + fault) << json;
    }
    // The deepest nesting allowed is a value like any other.
    auto deep = parse_v3_header_json(bytes_of(deep_ok));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "Missing V3 salt");
}

// The defaults stand for a member that is absent or unusable. "AAAA" decodes to 3 bytes.
TEST(V3HeaderJson, MembersAreReadLikeAJsonMapsKeys) {
    struct Case {
        std::string json;
        std::string name = "decrypted_file";
        std::string type = "application/octet-stream";
        std::uint64_t size = 0;
        std::size_t salt_bytes = 3;
    };
    const std::string salt = "\"salt\":\"AAAA\"";
    // The last duplicate key wins, whatever its type. Escapes in keys are decoded before matching.
    // Members inside nested values are ignored. A size that is not a plain non-negative integer
    // within 64 bits reads as 0, including 1.0, 1e2, -0 and "5".
    const std::vector<Case> cases = {
        {" \t\r\n{" + salt + "}\n ", "decrypted_file", "application/octet-stream", 0},
        {"{\"name\":\"a\"," + salt + ",\"name\":\"b\"}", "b"},
        {"{\"name\":\"a\",\"name\":5," + salt + "}"},  // the last one counts, also of another type
        {"{\"name\":\"\\u00e9\\ud83d\\ude00\\/\\n\\\"\"," + salt + "}", "\xC3\xA9\xF0\x9F\x98\x80/\n\""},
        {"{\"n\\u0061me\":\"x\",\"type\":\"a/b\"," + salt + "}", "x", "a/b"},
        {"{\"name\":\"\\u0000\"," + salt + "}", std::string(1, '\0')},
        {"{\"name\":\"a\xC3\xA9\\n\xE2\x82\xAC\\u0041\xF0\x9F\x98\x80\"," + salt + "}", "a\xC3\xA9\n\xE2\x82\xAC" "A\xF0\x9F\x98\x80"},
        {"{\"x\":{\"name\":\"inner\",\"salt\":5}," + salt + "}"},  // only top-level members count
        {"{\"x\":" + std::string(126, '[') + std::string(126, ']') + "," + salt + "}"},
        {"{" + salt + ",\"size\":11}", "decrypted_file", "application/octet-stream", 11},
        {"{" + salt + ",\"size\":18446744073709551615}", "decrypted_file", "application/octet-stream",
         18446744073709551615ULL},
        {"{" + salt + ",\"size\":18446744073709551616}"},
        {"{" + salt + ",\"size\":1.0}"},
        {"{" + salt + ",\"size\":1e2}"},
        {"{" + salt + ",\"size\":-0}"},
        {"{" + salt + ",\"size\":1e-400}"},
        {"{" + salt + ",\"size\":0.0e99999999999999}"},  // every digit zero: no exponent is too large
        {"{" + salt + ",\"size\":1e-99999999999}"},
        {"{" + salt + ",\"size\":\"5\"}"},
        {"{\"salt\":\"\",\"size\":true,\"e\":[null,false,{},[],-1.5E+3]}", "decrypted_file",
         "application/octet-stream", 0, 0},
    };
    for (const auto& c : cases) {
        auto fields = parse_v3_header_json(bytes_of(c.json));
        ASSERT_TRUE(fields) << c.json << ": " << fields.error();
        EXPECT_EQ(fields->name, c.name) << c.json;
        EXPECT_EQ(fields->type, c.type) << c.json;
        EXPECT_EQ(fields->size, c.size) << c.json;
        EXPECT_EQ(fields->salt.size(), c.salt_bytes) << c.json;
    }
}

// The first line is only compared against the magic, so it has no length bound. Blanks before the
// magic are skipped at any length, and UTF-8 is still checked.
TEST_F(V3Reader, FirstLineHasNoLengthBound) {
    const std::string rest = fixture.text().substr(fixture.lines[0].size());  // from the line feed on
    // beyond is 1 MiB past the normal line bound.
    const std::size_t beyond = kV3MaxLineBytes + 1024 * 1024;
    struct Case {
        std::string what;
        std::string text;
        std::string error;  // "" when the container opens
    };
    const std::vector<Case> cases = {
        {"a long line of text", std::string(beyond, 'a') + "\nmore\n", "Not a Tarvo V3 large file"},
        {"a long text without a line feed", std::string(beyond, 'a'), "Not a Tarvo V3 large file"},
        {"the magic followed by a long text", std::string(kV3Magic) + std::string(beyond, 'x') + rest,
         "Not a Tarvo V3 large file"},
        {"a long text with bad UTF-8 at its end", std::string(beyond, 'a') + "\xC3\n", "stream did not contain valid UTF-8"},
        {"the magic after a long run of blanks", std::string(beyond, ' ') + std::string(kV3Magic) + " \r" + rest, ""},
        // The bound stays for every other line.
        {"a long second line", fixture.lines[0] + "\nHEADER:" + std::string(beyond, 'A') + "\n", "V3 line too long"},
    };
    for (const auto& [what, text, error] : cases) {
        const ReadOutcome out = read_container(text);
        EXPECT_EQ(out.error, error) << what;
        if (error.empty()) {
            EXPECT_EQ(text_of(out.plain), "hello world") << what;
        }
    }
}

TEST_F(V3Reader, CraftedHeadersOfManyEmptyValuesEndWithOneText) {
    // Nested or wide empty values: the reader must neither run out of stack nor build them.
    const auto crafted = [](std::size_t json_bytes) {
        // Half '[' then half ']' goes past the depth limit at column 128, long before the end.
        std::string nested(json_bytes / 2, '[');
        nested.append(json_bytes / 2, ']');
        // Many empty arrays and objects only two levels deep parse fine but give no salt.
        std::string wide = "[";
        while (wide.size() < json_bytes) wide += "[],{},";
        wide += "[]]";
        // Many empty members followed by a real salt make a valid header. That salt is not the
        // fixture's, so the blocks fail to authenticate.
        std::string members = "{";
        while (members.size() < json_bytes) members += "\"a\":{},";
        members += "\"salt\":\"AAAA\"}";
        return std::vector<std::string>{nested, wide, members};
    };
    // Within the header line's bound: each is read for what it is.
    const std::vector<std::string> small = crafted(700'000);
    const std::vector<std::string> expected = {
        "Tarvo V3 HEADER: recursion limit exceeded at line 1 column 128",
        "Missing V3 salt",
        "Wrong password or damaged V3 file",  // a valid header: the blocks were sealed for another
    };
    for (std::size_t i = 0; i < small.size(); ++i) {
        const std::string text = header_json(small[i]);
        // The header line is the span between the first and second line feeds, and it must stay
        // within kV3MaxHeaderLineBytes for this case to mean what it claims.
        ASSERT_LE(text.find('\n', fixture.lines[0].size() + 1) - fixture.lines[0].size() - 1, kV3MaxHeaderLineBytes);
        EXPECT_EQ(read_container(text).error, expected[i]) << small[i].substr(0, 16);
    }
    // A header line of 16 MB is no header at all.
    for (const std::string& json : crafted(12'000'000)) {
        // Base64 turns 12,000,000 bytes of JSON into 16,000,000, which is past the header line
        // bound.
        EXPECT_EQ(read_container(header_json(json)).error, "V3 line too long") << json.substr(0, 16);
    }
}

}  // namespace
