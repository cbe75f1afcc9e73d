// The encryption and decryption jobs end to end: events, containers on disk, restored files,
// and what every failure leaves behind.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include <regex>
#include <string>
#include <vector>

#include "core/system_error.hpp"
#include "core/tokens.hpp"
#include "engine/decrypt_job.hpp"
#include "engine/encrypt_job.hpp"
#include "engine/input_file.hpp"
#include "engine/large_file_job.hpp"
#include "engine/v3_reader.hpp"
#include "engine_test_support.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::engine;
using namespace tarvo::testing;

// Container block size, equal to the chunkSize written in the header; inputs are cut into blocks
// of this many bytes, with a shorter last block.
constexpr std::uint64_t kChunk = 10'485'760;

std::string os_text(int err) { return system_error_text(err); }

// Lowers the file-size limit for its lifetime, so that writes beyond it fail with EFBIG
// (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
public:
    // Only the soft limit changes. SIGXFSZ is ignored so that a write crossing the limit fails
    // with EFBIG instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Copying is disabled because each copy would restore the limit and the signal handler a
    // second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Restores the saved limit before the saved handler, so SIGXFSZ stays ignored while the limit
    // is still lowered.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    sighandler_t old_handler_;
};

// Every job in one test shares the recording sink and the LargeFileState, whose saved_outputs
// register maps output tokens to files. Job ids are numbered from 1 in each fixture instance, so a
// test's first job is always desktop_job_test_1.
class JobTest : public ::testing::Test {
protected:
    TempProfile profile;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    LargeFileState state = LargeFileState::create();
    // By default the jobs run with quick_services(); ContainerIsByteExact shows that this derives
    // the key with quick_key rather than the full iteration count.
    JobServices quick = quick_services();
    int job_counter = 0;

    fs::path make_input(const std::string& file_name, std::span<const std::uint8_t> bytes) {
        const fs::path dir = profile.dir() / "Downloads";
        fs::create_directories(dir);
        const fs::path path = dir / file_name;
        write_file(path, bytes);
        return path;
    }

    // EXPECT rather than ASSERT, so the path is returned even when mkfifo fails and the case then
    // fails on its own checks.
    fs::path make_fifo(const std::string& file_name) {
        const fs::path dir = profile.dir() / "Downloads";
        fs::create_directories(dir);
        const fs::path path = dir / file_name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    }

    // Returns only the events emitted under this job's fresh id, so earlier jobs in the same test
    // do not show up.
    std::vector<RecordedEvent> encrypt(const LargeInput& input, const std::string& password = "pw",
                                       const JobServices* services = nullptr) {
        const std::string id = "desktop_job_test_" + std::to_string(++job_counter);
        run_encrypt_job(sink, state, id, input, password, services ? *services : quick);
        return sink->events_of(id);
    }

    std::vector<RecordedEvent> decrypt(const LargeInput& input, const std::string& password = "pw",
                                       const JobServices* services = nullptr) {
        const std::string id = "desktop_job_test_" + std::to_string(++job_counter);
        decrypt_large_file(sink, state, id, input, password, services ? *services : quick);
        return sink->events_of(id);
    }

    // Both readers take the register's lock before looking inside it.
    std::size_t registered() {
        auto guard = state.saved_outputs->lock();
        return guard->size();
    }

    std::optional<fs::path> registered_path(const std::string& token) {
        auto guard = state.saved_outputs->lock();
        const auto it = guard->find(token);
        if (it == guard->end()) return std::nullopt;
        return it->second;
    }
};

// Splits on line feeds without keeping them. A final piece that lacks its line feed gets the
// marker "<no line feed>" so that callers can count complete lines; for example "A\nB" gives {"A",
// "B<no line feed>"}, and "A\n" gives only {"A"}.
std::vector<std::string> lines_of(const Bytes& file) {
    std::vector<std::string> lines;
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(std::string(text.substr(start)) + "<no line feed>");
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Block lines read BLOCK:index:length:nonce:data. The search starts at 6, just past "BLOCK:", so a
// is the colon after the index, and the field up to the next colon is the length; for
// "BLOCK:1:5:..." that is 5.
std::vector<std::uint64_t> block_sizes(const std::vector<std::string>& lines) {
    std::vector<std::uint64_t> sizes;
    for (const auto& l : lines) {
        if (l.starts_with("BLOCK:")) {
            const auto a = l.find(':', 6);
            sizes.push_back(std::stoull(l.substr(a + 1, l.find(':', a + 1) - a - 1)));
        }
    }
    return sizes;
}

nlohmann::json header_of(const std::vector<std::string>& lines) {
    auto json = base64::decode(lines.at(1).substr(7));
    return nlohmann::json::parse(text_of(*json));
}

// The payload string is compared whole, so the key order and every empty field are part of the
// contract. A 12-byte file gives one Preparing event, one Protecting event for its single block,
// then done with a token of the shown form.
TEST_F(JobTest, EventPayloadsAreExactlyTheNineKeysInOrder) {
    const Bytes content = bytes_of("twelve bytes");
    const LargeInput input = input_for(make_input("notes.txt", content));
    const auto events = encrypt(input);
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events) EXPECT_EQ(e.name, "tarvo_large_file_progress");
    EXPECT_EQ(events[0].payload,
              "{\"jobId\":\"desktop_job_test_1\",\"state\":\"running\",\"processed\":0,\"total\":12,"
              "\"message\":\"Preparing\",\"outputName\":\"\",\"outputToken\":\"\",\"outputType\":\"\","
              "\"thumbnail\":\"\"}");
    EXPECT_EQ(events[1].payload,
              "{\"jobId\":\"desktop_job_test_1\",\"state\":\"running\",\"processed\":12,\"total\":12,"
              "\"message\":\"Protecting\",\"outputName\":\"enc_notes_v3.txt\",\"outputToken\":\"\","
              "\"outputType\":\"text/plain\",\"thumbnail\":\"\"}");
    const std::string token = events[2].json.at("outputToken");
    EXPECT_TRUE(std::regex_match(token, std::regex("desktop_output_[0-9]+_[0-9]+"))) << token;
    EXPECT_EQ(events[2].payload,
              "{\"jobId\":\"desktop_job_test_1\",\"state\":\"done\",\"processed\":12,\"total\":12,"
              "\"message\":\"Saved\",\"outputName\":\"enc_notes_v3.txt\",\"outputToken\":\"" + token +
                  "\",\"outputType\":\"text/plain\",\"thumbnail\":\"\"}");
    EXPECT_EQ(registered_path(token), profile.encrypted() / "enc_notes_v3.txt");

    // The error event of a job has the same nine keys, texts unset.
    const auto failed = encrypt(input_for(profile.dir() / "gone.txt"));
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].payload,
              "{\"jobId\":\"desktop_job_test_2\",\"state\":\"error\",\"processed\":0,\"total\":0,"
              "\"message\":\"Tarvo V3 OPEN: No such file or directory (os error 2)\",\"outputName\":\"\","
              "\"outputToken\":\"\",\"outputType\":\"\",\"thumbnail\":\"\"}");
}

// The production path: real key derivation, the job thread's entry point, both directions.
TEST_F(JobTest, RoundTripsAtBlockBoundariesAreExact) {
    // The sizes probe the block boundary from both sides plus a multi-block file: 26,214,400 bytes
    // is two full blocks and a last block of 5,242,880.
    const std::vector<std::uint64_t> sizes = {0, 1, kChunk - 1, kChunk, kChunk + 1, 26'214'400};
    const std::string password = "p\xC3\xA4ssw\xC3\xB6rd \xE5\xAF\x86\xE7\xA0\x81";  // used as its UTF-8 bytes
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Bytes content = pattern_bytes(size, size + 1);
        const std::string name = "data_" + std::to_string(size) + ".bin";
        const LargeInput input = input_for(make_input(name, content), name, "application/x-test");
        const std::string enc_id = make_token(kJobTokenPrefix);
        // This goes through run_large_file_job with the real services, unlike the encrypt()
        // helper, which uses quick key derivation.
        run_large_file_job({sink, "encrypt", enc_id, input, password, state});
        const auto enc = sink->events_of(enc_id);

        std::vector<std::uint64_t> expected_blocks;
        // Expected block lengths: kChunk + 1 gives {kChunk, 1}, and an empty file gives no blocks
        // at all.
        for (std::uint64_t left = size; left > 0; left -= std::min(left, kChunk)) {
            expected_blocks.push_back(std::min(left, kChunk));
        }
        // One Preparing event, one Protecting event per block carrying the running byte total, and
        // the done event.
        ASSERT_EQ(enc.size(), expected_blocks.size() + 2);
        EXPECT_EQ(enc.front().json.at("message"), "Preparing");
        std::uint64_t processed = 0;
        for (std::size_t i = 0; i < expected_blocks.size(); ++i) {
            processed += expected_blocks[i];
            EXPECT_EQ(enc[i + 1].json.at("message"), "Protecting");
            EXPECT_EQ(enc[i + 1].json.at("processed"), processed);
            EXPECT_EQ(enc[i + 1].json.at("total"), size);
        }
        const auto& done = enc.back().json;
        ASSERT_EQ(done.at("state"), "done") << done.dump();
        EXPECT_EQ(done.at("processed"), size);
        EXPECT_EQ(done.at("total"), size);

        const fs::path container = *registered_path(done.at("outputToken"));
        const auto lines = lines_of(read_file(container));
        EXPECT_EQ(block_sizes(lines), expected_blocks);
        // Magic line, header line, one line per block, and the end line, which carries the block
        // count.
        ASSERT_EQ(lines.size(), expected_blocks.size() + 3);
        EXPECT_EQ(lines.front(), "TARVO-FILE-V3");
        EXPECT_EQ(header_of(lines).at("size"), size);
        EXPECT_TRUE(lines.back().starts_with("END:" + std::to_string(expected_blocks.size()) + ":"));

        const std::string dec_id = make_token(kJobTokenPrefix);
        // The name and type passed here are placeholders; the checks below show the restored name
        // and type are taken from the container header instead.
        run_large_file_job({sink, "decrypt", dec_id, input_for(container, "ignored", "ignored"), password, state});
        const auto dec = sink->events_of(dec_id);
        ASSERT_EQ(dec.size(), expected_blocks.size() + 2);
        // Only the first decryption event reports the container's size as its total; each later
        // event reports the plaintext size read from the header.
        EXPECT_EQ(dec.front().json.at("total"), fs::file_size(container));  // the container's own size
        processed = 0;
        for (std::size_t i = 0; i < expected_blocks.size(); ++i) {
            processed += expected_blocks[i];
            EXPECT_EQ(dec[i + 1].json.at("message"), "Opening");
            EXPECT_EQ(dec[i + 1].json.at("processed"), processed);
            EXPECT_EQ(dec[i + 1].json.at("total"), size);
            EXPECT_EQ(dec[i + 1].json.at("outputType"), "application/x-test");
        }
        const auto& restored = dec.back().json;
        ASSERT_EQ(restored.at("state"), "done") << restored.dump();
        EXPECT_EQ(restored.at("outputName"), name);
        EXPECT_EQ(restored.at("outputType"), "application/x-test");
        EXPECT_EQ(restored.at("processed"), size);
        EXPECT_EQ(restored.at("total"), size);
        const fs::path output = *registered_path(restored.at("outputToken"));
        EXPECT_EQ(output, profile.decrypted() / name);
        EXPECT_TRUE(read_file(output) == content);
    }
}

// An independent build of the expected container: raw EVP calls and EVP's own base64.
std::string evp_base64(const Bytes& b) {
    // EVP_EncodeBlock writes 4 characters per 3 input bytes, rounded up, plus a terminating NUL.
    // The buffer is sized for that, then cut to the returned length; 16 bytes give 24 characters.
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()))));
    return out;
}

// The AAD is passed with a null output buffer, the ciphertext fills the front of out, and the
// 16-byte tag is written right after it. No return value is checked.
Bytes evp_seal(const V3Key& key, const Bytes& nonce, const std::string& aad, const Bytes& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(plain.size() + 16);
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce.data());
    EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size()));
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST_F(JobTest, ContainerIsByteExact) {
    JobServices counting = quick;
    auto next = std::make_shared<std::uint8_t>(0);
    // The counting source hands out 0, 1, 2 and so on across calls. The expected bytes below
    // therefore fix the draw order: the 16 salt bytes first, then 12 nonce bytes for each block in
    // turn.
    counting.random_fill = [next](std::span<std::uint8_t> out) -> std::expected<void, std::string> {
        for (auto& b : out) b = (*next)++;
        return {};
    };
    // The name mixes a quote, a backslash, a control character and multi-byte UTF-8, to exercise
    // JSON escaping in the header and the cleaning of the output name.
    const std::string name = std::string("q\"b\\s\x01 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80.bin");
    const Bytes content = pattern_bytes(kChunk + 5, 3);
    const LargeInput input = input_for(make_input("source.bin", content), name, "application/x-test");
    const auto events = encrypt(input, "pw", &counting);
    ASSERT_EQ(events.back().json.at("state"), "done");

    Bytes salt(16), nonce0(12), nonce1(12);
    for (int i = 0; i < 16; ++i) salt[i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 12; ++i) nonce0[i] = static_cast<std::uint8_t>(16 + i);
    for (int i = 0; i < 12; ++i) nonce1[i] = static_cast<std::uint8_t>(28 + i);
    // Header keys appear sorted. Only the quote, the backslash and the control character are
    // escaped, and the UTF-8 bytes are kept as they are. The salt field is the base64 of the
    // counted salt bytes 0 to 15.
    const std::string json =
        "{\"chunkSize\":10485760,\"cipher\":\"AES-256-GCM\",\"iterations\":300000,\"kdf\":\"PBKDF2WithHmacSHA256\","
        "\"name\":\"q\\\"b\\\\s\\u0001 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80.bin\",\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\","
        "\"size\":10485765,\"type\":\"application/x-test\",\"version\":3}";
    const V3Key key = quick_key("pw", salt);
    const Bytes first(content.begin(), content.begin() + kChunk);
    const Bytes second(content.begin() + kChunk, content.end());
    unsigned char digest[32];
    SHA256(content.data(), content.size(), digest);
    // Each block's AAD is magic|index|block length|file size, and the end line holds the block
    // count and the base64 SHA-256 of the whole plaintext.
    const std::string expected =
        "TARVO-FILE-V3\nHEADER:" + evp_base64(bytes_of(json)) + "\n" +
        "BLOCK:0:10485760:" + evp_base64(nonce0) + ":" +
        evp_base64(evp_seal(key, nonce0, "TARVO-FILE-V3|0|10485760|10485765", first)) + "\n" +
        "BLOCK:1:5:" + evp_base64(nonce1) + ":" + evp_base64(evp_seal(key, nonce1, "TARVO-FILE-V3|1|5|10485765", second)) +
        "\n" + "END:2:" + evp_base64(Bytes(digest, digest + 32)) + "\n";
    // In the file name, the quote, the backslash and the control character each became '_', the
    // extension was dropped, and the other characters were kept.
    const Bytes written = read_file(profile.encrypted() / "enc_q_b_s_ \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80_v3.txt");
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(text_of(written) == expected);
}

// The cases pin the rules. The last extension is dropped. ':' and '?' become '_'. The stem is cut
// to 24 code points rather than bytes, so 72 bytes of Chinese survive while 30 'x' shrink to 24.
// Leading and trailing dots and spaces are trimmed, and names left empty get one of two fallbacks.
TEST_F(JobTest, OutputNames) {
    const std::string chinese24 = [] {
        std::string s;
        for (int i = 0; i < 24; ++i) s += "\xE4\xB8\xAD";
        return s;
    }();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"holiday photo.JPG", "enc_holiday photo_v3.txt"},
        {"archive.tar.gz", "enc_archive.tar_v3.txt"},
        {"README", "enc_README_v3.txt"},
        {"a:b?.pdf", "enc_a_b__v3.txt"},
        {std::string(30, 'x') + ".txt", "enc_" + std::string(24, 'x') + "_v3.txt"},
        {chinese24 + "\xE4\xB8\xAD.doc", "enc_" + chinese24 + "_v3.txt"},  // 24 code points, 72 bytes
        {"\xF0\x9F\x98\x80" + std::string(30, 'y'), "enc_\xF0\x9F\x98\x80" + std::string(23, 'y') + "_v3.txt"},
        {"...", "enc_Tarvo_file_v3.txt"},
        {". .a", "enc_.a_v3.txt"},
        {"a. .", "enc_a_v3.txt"},
        {". .. .", "enc_file_v3.txt"},
        {".profile", "enc_profile_v3.txt"},  // outer dots go before the stem is taken
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(encrypted_output_name(input), output) << input;
}

// The existing file is left alone and the output gets _002 before ".txt", while the done event
// still reports the plain name.
TEST_F(JobTest, TakenNameGetsACounterWhileEventsKeepTheName) {
    fs::create_directories(profile.encrypted());
    write_file(profile.encrypted() / "enc_x_v3.txt", "someone else's");
    const auto events = encrypt(input_for(make_input("x", bytes_of("abc")), "x"));
    const auto& done = events.back().json;
    ASSERT_EQ(done.at("state"), "done");
    EXPECT_EQ(done.at("outputName"), "enc_x_v3.txt");
    EXPECT_EQ(registered_path(done.at("outputToken")), profile.encrypted() / "enc_x_v3_002.txt");
    EXPECT_EQ(text_of(read_file(profile.encrypted() / "enc_x_v3.txt")), "someone else's");
}

// An empty input has no blocks, so there are no Protecting events and the container is just magic,
// header and END:0. Decryption then has nothing to authenticate and succeeds under any password.
TEST_F(JobTest, EmptyFileMakesThreeLinesAndRestoresEmpty) {
    const LargeInput input = input_for(make_input("empty.dat", {}), "empty.dat", "application/octet-stream");
    const auto enc = encrypt(input);
    EXPECT_EQ(event_trail(enc), (std::vector<std::string>{"running:Preparing", "done:Saved"}));
    EXPECT_EQ(enc.back().json.at("processed"), 0);
    EXPECT_EQ(enc.back().json.at("total"), 0);
    const fs::path container = *registered_path(enc.back().json.at("outputToken"));
    const auto lines = lines_of(read_file(container));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(header_of(lines).at("size"), 0);
    EXPECT_EQ(lines[2], "END:0:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");

    const auto dec = decrypt(input_for(container), "a wrong password goes unnoticed");
    EXPECT_EQ(event_trail(dec), (std::vector<std::string>{"running:Preparing", "done:Saved"}));
    EXPECT_EQ(fs::file_size(profile.decrypted() / "empty.dat"), 0u);
}

// The file grew to kChunk + 100 bytes after the pick recorded 1000. All of it is sealed in two
// blocks, but totals and the header size use the recorded 1000, and decryption reports the bytes
// actually restored.
TEST_F(JobTest, GrownFileIsEncryptedAsReadWithTheRecordedSize) {
    const Bytes content = pattern_bytes(kChunk + 100, 9);
    LargeInput input = input_for(make_input("grown.bin", content), "grown.bin");
    input.size = 1000;  // what the pick recorded
    const auto enc = encrypt(input);
    ASSERT_EQ(event_trail(enc),
              (std::vector<std::string>{"running:Preparing", "running:Protecting", "running:Protecting", "done:Saved"}));
    EXPECT_EQ(enc[1].json.at("processed"), kChunk);
    EXPECT_EQ(enc[1].json.at("total"), 1000);
    EXPECT_EQ(enc[3].json.at("processed"), 1000);
    const fs::path container = *registered_path(enc.back().json.at("outputToken"));
    EXPECT_EQ(header_of(lines_of(read_file(container))).at("size"), 1000);
    const auto dec = decrypt(input_for(container));
    ASSERT_EQ(dec.back().json.at("state"), "done");
    EXPECT_EQ(dec.back().json.at("processed"), kChunk + 100);
    EXPECT_TRUE(read_file(profile.decrypted() / "grown.bin") == content);
}

// Fresh random draws give a different salt and a different first block line each time, while the
// rest of the header matches and both containers open.
TEST_F(JobTest, SameFileTwiceGivesDifferentContainersThatBothOpen) {
    const LargeInput input = input_for(make_input("twice.txt", bytes_of("same bytes")), "twice.txt");
    const auto a = encrypt(input);
    const auto b = encrypt(input);
    const auto la = lines_of(read_file(*registered_path(a.back().json.at("outputToken"))));
    const auto lb = lines_of(read_file(*registered_path(b.back().json.at("outputToken"))));
    ASSERT_EQ(la.size(), 4u);
    ASSERT_EQ(lb.size(), 4u);
    EXPECT_NE(la[2], lb[2]);
    auto ha = header_of(la), hb = header_of(lb);
    EXPECT_NE(ha.at("salt"), hb.at("salt"));
    ha.erase("salt");
    hb.erase("salt");
    EXPECT_EQ(ha, hb);
    for (const auto& events : {a, b}) {
        const auto dec = decrypt(input_for(*registered_path(events.back().json.at("outputToken"))));
        EXPECT_EQ(dec.back().json.at("state"), "done");
    }
}

// Leaving the guard's scope by an exception marks the register as poisoned. The job still finishes
// and reports a token, yet nothing is recorded in the register.
TEST_F(JobTest, PoisonedRegisterStillReportsTheToken) {
    try {
        auto guard = state.saved_outputs->lock();
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    const auto events = encrypt(input_for(make_input("p.txt", bytes_of("x")), "p.txt"));
    const auto& done = events.back().json;
    ASSERT_EQ(done.at("state"), "done");
    EXPECT_TRUE(std::string(done.at("outputToken")).starts_with("desktop_output_"));
    auto guard = state.saved_outputs->lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_TRUE(guard->empty());
}

// Counts calls and throws on every emit, to check that event delivery failures are swallowed by
// the job.
class ThrowingSink : public EventSink {
public:
    void emit(std::string_view, const std::string&) override {
        ++calls;
        throw std::runtime_error("no web view");
    }
    int calls = 0;
};

// Three emits are attempted, for Preparing, the single Protecting block and done, and the
// container and its register entry are still complete.
TEST_F(JobTest, FailingEmitDoesNotDisturbTheWork) {
    auto throwing = std::make_shared<ThrowingSink>();
    const Bytes content = pattern_bytes(5000);
    const LargeInput input = input_for(make_input("quiet.bin", content), "quiet.bin");
    run_encrypt_job(throwing, state, "job", input, "pw", quick);
    EXPECT_EQ(throwing->calls, 3);
    const auto lines = lines_of(read_file(profile.encrypted() / "enc_quiet_v3.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[3].starts_with("END:1:"));
    EXPECT_EQ(registered(), 1u);
}

// Runs one encryption job per case, each with a fresh output profile (the inputs stay where
// they are), and compares the events and what is left in the "encrypted" folder.
struct FailureCase {
    // Cases use positional aggregate initialisation, so the order of these fields decides what
    // every entry in the case list means.
    std::string what;
    std::function<void(TempProfile&)> arrange;
    LargeInput input;
    const JobServices* services;
    std::string error;
    bool documents;                  // whether Documents exists afterwards
    std::vector<std::string> files;  // what the category folder holds afterwards
    std::size_t complete_lines = 0;  // of the left-over file
    std::optional<rlim_t> size_limit = std::nullopt;
    bool without_profile = false;
    std::vector<std::string> running = {"running:Preparing"};  // events before the error
};

TEST_F(JobTest, EncryptionFailuresAndWhatTheyLeave) {
    const fs::path good = make_input("in.bin", pattern_bytes(20'000));
    const fs::path tiny = make_input("tiny.bin", bytes_of("tiny"));
    JobServices no_random = quick;
    // Fails on the first draw, which is the salt, so the output folders are never created.
    no_random.random_fill = [](std::span<std::uint8_t>) -> std::expected<void, std::string> {
        return std::unexpected(std::string("Tarvo V3 RANDOM: entropy source failure"));
    };
    JobServices random_once = quick;
    auto draws = std::make_shared<int>(0);
    // The first draw, the salt, succeeds and the second, the first nonce, fails. By then the
    // output file already holds its magic and header lines.
    random_once.random_fill = [draws](std::span<std::uint8_t> out) -> std::expected<void, std::string> {
        if ((*draws)++ > 0) return std::unexpected(std::string("Tarvo V3 RANDOM: entropy source failure"));
        return fill_secure_random(out);
    };
    const auto nothing = [](TempProfile&) {};
    const LargeInput in = input_for(good, "in.bin");
    const fs::path fifo = make_fifo("pipe.bin");
    // Files cut shorter between their pick and their job: the pick recorded 20 MiB.
    const auto picked_at_20_mib = [](const fs::path& path) {
        LargeInput input = input_for(path, "in.bin");
        input.size = 2 * 10'485'760;
        return input;
    };
    const fs::path emptied = make_input("emptied.bin", {});
    // Worked outcomes: with a 1000-byte limit the 20,000-byte input leaves magic and header
    // complete, while a 100-byte limit lets the tiny input through its block and fails only at the
    // final flush. The tiny file cut short leaves three complete lines, magic, header and its one
    // block, and the emptied file leaves two.
    const std::vector<FailureCase> cases = {
        {"no output root", nothing, in, &quick, "DESKTOP_SAVE_UNAVAILABLE", false, {}, 0, std::nullopt, true},
        {"a file where Documents should be", [](TempProfile& p) { write_file(p.dir() / "Documents", "x"); }, in,
         &quick, "Tarvo DESKTOP DIR: " + os_text(ENOTDIR), true, {}},
        {"a file where the category folder should be",
         [](TempProfile& p) {
             fs::create_directories(p.root());
             write_file(p.encrypted(), "x");
         },
         in, &quick, "Tarvo DESKTOP DIR: " + os_text(EEXIST), true, {}},
        {"picked file gone", nothing, input_for(good.parent_path() / "gone.bin", "gone.bin"), &quick,
         "Tarvo V3 OPEN: " + os_text(ENOENT), true, {}},
        // No regular file: refused when opened, before the output file is made.
        {"picked path is a folder", nothing, input_for(good.parent_path(), "in.bin"), &quick,
         "Tarvo V3 OPEN: " + os_text(EISDIR), true, {}},
        {"picked path is a named pipe", nothing, input_for(fifo, "in.bin"), &quick, "Tarvo V3 OPEN: " + os_text(ESPIPE),
         true, {}},
        {"picked path is a device", nothing, input_for("/dev/zero", "in.bin"), &quick,
         "Tarvo V3 OPEN: " + os_text(EINVAL), true, {}},
        {"random source fails for the salt", nothing, in, &no_random, "Tarvo V3 RANDOM: entropy source failure", false,
         {}},
        {"random source fails for a nonce", nothing, in, &random_once, "Tarvo V3 RANDOM: entropy source failure", true,
         {"enc_in_v3.txt"}, 2},
        {"disk full while a block line is written", nothing, in, &quick, os_text(EFBIG), true, {"enc_in_v3.txt"}, 2,
         1000},
        {"disk full at the final flush", nothing, input_for(tiny, "in.bin"), &quick, "Tarvo V3 FLUSH: " + os_text(EFBIG),
         true, {"enc_in_v3.txt"}, 1, 100, false, {"running:Preparing", "running:Protecting"}},
        // What was sealed stays, without an end line: it could never open whole.
        {"picked file cut shorter", nothing, picked_at_20_mib(tiny), &quick,
         "Tarvo V3 READ: the file became shorter while it was read", true, {"enc_in_v3.txt"}, 3, std::nullopt, false,
         {"running:Preparing", "running:Protecting"}},
        {"picked file emptied", nothing, picked_at_20_mib(emptied), &quick,
         "Tarvo V3 READ: the file became shorter while it was read", true, {"enc_in_v3.txt"}, 2},
    };
    // The profile and size-limit guards live only inside the inner block, so the limit is lifted
    // and the profile restored before the results are inspected and before the next case runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProfile fresh;
        c.arrange(fresh);
        std::vector<RecordedEvent> events;
        {
            std::optional<NoProfile> no_profile;
            if (c.without_profile) no_profile.emplace();
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(*c.size_limit);
            events = encrypt(c.input, "pw", c.services);
        }
        std::vector<std::string> trail = c.running;
        trail.push_back("error:" + c.error);
        ASSERT_EQ(event_trail(events), trail);
        const auto& error = events.back().json;
        // Error events always report 0 processed, the recorded input size as total, and empty name
        // and type, however far the job got.
        EXPECT_EQ(error.at("processed"), 0);
        EXPECT_EQ(error.at("total"), c.input.size);
        EXPECT_EQ(error.at("outputName"), "");
        EXPECT_EQ(error.at("outputType"), "");
        EXPECT_EQ(fs::exists(fresh.dir() / "Documents"), c.documents);
        EXPECT_EQ(folder_entries(fresh.encrypted()), c.files);
        if (!c.files.empty()) {
            const auto lines = lines_of(read_file(fresh.encrypted() / c.files[0]));
            std::size_t complete = 0;
            // A line counts as complete unless lines_of marked it as lacking its line feed.
            for (const auto& line : lines) complete += line.find("<no line feed>") == std::string::npos;
            EXPECT_EQ(complete, c.complete_lines);
            EXPECT_TRUE(lines.at(0).starts_with("TARVO-FILE-V3"));
        }
        EXPECT_EQ(registered(), 0u);
    }
}

// open_regular_file accepts a regular file, also through a symlink, and refuses a folder, a named
// pipe, a device or a missing path with the matching OS error.
TEST_F(JobTest, OnlyRegularFilesOpenAndOpeningNeverWaits) {
    const fs::path plain = make_input("plain.txt", bytes_of("abc"));
    const fs::path link = profile.dir() / "link.txt";
    fs::create_symlink(plain, link);
    const fs::path fifo = make_fifo("pipe");
    const std::vector<std::pair<fs::path, std::optional<int>>> cases = {
        {plain, std::nullopt}, {link, std::nullopt}, {profile.dir(), EISDIR}, {fifo, ESPIPE},
        {"/dev/null", EINVAL}, {profile.dir() / "gone", ENOENT},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.string());
        // On its own thread: a named pipe opened the blocking way would wait for a writer here.
        auto opening = std::async(std::launch::async, [&path = path] { return open_regular_file(path); });
        if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "opening waits";
            storage::UniqueFd writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go on
            opening.wait();
            continue;
        }
        auto opened = opening.get();
        if (error) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), os_text(*error));
            continue;
        }
        ASSERT_TRUE(opened) << opened.error();
        // Even if the open itself avoids waiting, the descriptor it returns must be in blocking
        // mode for reads; here it reads the 3 bytes "abc".
        EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
        std::array<std::uint8_t, 8> buffer{};
        EXPECT_EQ(::read(opened->get(), buffer.data(), buffer.size()), 3);
    }
}

// make_unwritable returns the error creation would meet, or nothing where permissions cannot take
// effect. In that case the whole test is skipped, including the second block.
TEST_F(JobTest, UnwritableFoldersFailCreation) {
    const LargeInput in = input_for(make_input("in.bin", bytes_of("abc")), "in.bin");
    {
        TempProfile fresh;
        fs::create_directories(fresh.root());
        const auto err = fresh.make_unwritable(fresh.root());
        if (!err) GTEST_SKIP() << "no way to make a folder unwritable here";
        const auto events = encrypt(in);
        EXPECT_EQ(event_trail(events),
                  (std::vector<std::string>{"running:Preparing", "error:Tarvo DESKTOP DIR: " + os_text(*err)}));
    }
    {
        TempProfile fresh;
        fs::create_directories(fresh.encrypted());
        const auto err = fresh.make_unwritable(fresh.encrypted());
        ASSERT_TRUE(err);
        const auto events = encrypt(in);
        EXPECT_EQ(event_trail(events),
                  (std::vector<std::string>{"running:Preparing", "error:Tarvo V3 CREATE: " + os_text(*err)}));
        EXPECT_TRUE(folder_entries(fresh.encrypted()).empty());
    }
}

// ---- decryption ----

TEST_F(JobTest, DecryptionFailuresAndWhatTheyLeave) {
    // Containers are derived from one two-block fixture. damaged changes one character of the
    // second block's line, always to a different letter; cut keeps magic, header and the first
    // block, without an end line; the last two carry headers without a salt or with invalid JSON.
    const Bytes big = pattern_bytes(20'000, 5);
    const FixtureContainer two = make_fixture({bytes_of("hello "), bytes_of("world")});
    FixtureContainer damaged = two;
    damaged.lines[3][40] = damaged.lines[3][40] == 'A' ? 'B' : 'A';
    FixtureContainer cut = two;
    cut.lines.resize(3);
    FixtureContainer no_salt = two;
    no_salt.lines[1] = header_line_for("{\"name\":\"notes.txt\",\"size\":11}");
    FixtureContainer bad_header = two;
    bad_header.lines[1] = header_line_for("{\"name\":\"\\uD800.txt\",\"size\":11}");

    const auto container = [&](const std::string& file, const std::string& text) {
        return input_for(make_input(file, bytes_of(text)));
    };
    const LargeInput good = container("two.txt", two.text());
    // A container cut after `kept` of its three blocks, with an end line written anew for what
    // is left: count and checksum need no key. With a header made up whole, even the salt is
    // anyone's.
    const std::vector<Bytes> parts = {bytes_of("hello "), bytes_of("wor"), bytes_of("ld")};
    const FixtureContainer three = make_fixture(parts);
    // The end line needs only the block count and the plaintext digest, so it can be rebuilt for
    // any prefix of blocks. The last character of the built line is dropped before it is stored
    // among the lines.
    const auto cut_with_new_end = [&](std::size_t kept, std::optional<std::string> made_up_header = {}) {
        FixtureContainer c = three;
        c.lines.resize(2 + kept);
        if (made_up_header) c.lines[1] = header_line_for(*made_up_header);
        Sha256 sha;
        for (std::size_t i = 0; i < kept; ++i) sha.update(parts[i]);
        std::string end = build_v3_end_line(kept, sha.finish());
        end.pop_back();
        c.lines.push_back(end);
        return c.text();
    };
    const std::string made_up = R"({"salt":"AAAAAAAAAAAAAAAAAAAAAA==","size":999999})";
    const LargeInput wrong_password_input = good;
    const auto nothing = [](TempProfile&) {};
    struct Case {
        std::string what;
        std::function<void(TempProfile&)> arrange;
        LargeInput input;
        std::string password;
        std::string error;
        bool documents;
        std::vector<std::string> files;  // in "decrypted"
        std::string content;             // of the one left-over file
        std::vector<std::string> running = {"running:Preparing"};
        std::optional<rlim_t> size_limit = std::nullopt;
        bool without_profile = false;
    };
    // Worked outcomes: a wrong password leaves an empty notes.txt, a damaged second block leaves
    // "hello ", a write limit of 1000 leaves the first 1000 bytes, and a limit of 3 leaves "hel"
    // with both blocks reported, because the failure surfaces only at the final flush.
    const std::vector<Case> cases = {
        {"container gone", nothing, input_for(profile.dir() / "gone_v3.txt"), "pw", "Tarvo V3 OPEN: " + os_text(ENOENT),
         false, {}, ""},
        {"container path is a folder", nothing, input_for(profile.dir()), "pw", "Tarvo V3 OPEN: " + os_text(EISDIR),
         false, {}, ""},
        {"container path is a named pipe", nothing, input_for(make_fifo("pipe_v3.txt")), "pw",
         "Tarvo V3 OPEN: " + os_text(ESPIPE), false, {}, ""},
        {"container path is a device", nothing, input_for("/dev/null"), "pw", "Tarvo V3 OPEN: " + os_text(EINVAL),
         false, {}, ""},
        {"a text of one line longer than any container line", nothing,
         container("long_line.txt", std::string(kV3MaxLineBytes + 1024 * 1024, 'a')), "pw",
         "Not a Tarvo V3 large file", false, {}, ""},
        {"not a container", nothing, container("letter.txt", "Dear diary\n"), "pw", "Not a Tarvo V3 large file", false,
         {}, ""},
        {"header without salt", nothing, container("nosalt.txt", no_salt.text()), "pw", "Missing V3 salt", false, {}, ""},
        {"header JSON with a lone surrogate", nothing, container("badheader.txt", bad_header.text()), "pw",
         "Tarvo V3 HEADER: unexpected end of hex escape at line 1 column 16", false, {}, ""},
        {"no output root", nothing, good, "pw", "DESKTOP_SAVE_UNAVAILABLE", false, {}, "", {"running:Preparing"},
         std::nullopt, true},
        {"a file where Documents should be", [](TempProfile& p) { write_file(p.dir() / "Documents", "x"); }, good, "pw",
         "Tarvo DESKTOP DIR: " + os_text(ENOTDIR), true, {}, ""},
        {"wrong password", nothing, wrong_password_input, "not pw", "Wrong password or damaged V3 file", true,
         {"notes.txt"}, ""},
        {"second block damaged", nothing, container("damaged.txt", damaged.text()), "pw",
         "Wrong password or damaged V3 file", true, {"notes.txt"}, "hello ", {"running:Preparing", "running:Opening"}},
        {"cut off after the first block", nothing, container("cut.txt", cut.text()), "pw", "Incomplete V3 file", true,
         {"notes.txt"}, "hello ", {"running:Preparing", "running:Opening"}},
        {"cut to its header, end line written anew", nothing, container("cut0.txt", cut_with_new_end(0)), "pw",
         "Incomplete V3 file", true, {"notes.txt"}, ""},
        {"the same with a wrong password", nothing, container("cut0w.txt", cut_with_new_end(0)), "not pw",
         "Incomplete V3 file", true, {"notes.txt"}, ""},
        {"cut after one block, end line written anew", nothing, container("cut1.txt", cut_with_new_end(1)), "pw",
         "Incomplete V3 file", true, {"notes.txt"}, "hello ", {"running:Preparing", "running:Opening"}},
        {"cut after two blocks, end line written anew", nothing, container("cut2.txt", cut_with_new_end(2)), "pw",
         "Incomplete V3 file", true, {"notes.txt"}, "hello wor",
         {"running:Preparing", "running:Opening", "running:Opening"}},
        {"a made-up header and an end line for no bytes", nothing,
         container("madeup.txt", cut_with_new_end(0, made_up)), "any password", "Incomplete V3 file", true,
         {"decrypted_file"}, ""},
        {"disk full while a block is written", nothing, container("big.txt", make_fixture({big}).text()), "pw",
         "Tarvo V3 WRITE: " + os_text(EFBIG), true, {"notes.txt"}, text_of(Bytes(big.begin(), big.begin() + 1000)),
         {"running:Preparing"}, 1000},
        {"disk full at the final flush", nothing, good, "pw", "Tarvo V3 FLUSH: " + os_text(EFBIG), true, {"notes.txt"},
         "hel", {"running:Preparing", "running:Opening", "running:Opening"}, 3},
    };
    // As in the encryption cases, the guards end before the checks, and error totals report the
    // container's size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProfile fresh;
        c.arrange(fresh);
        std::vector<RecordedEvent> events;
        {
            std::optional<NoProfile> no_profile;
            if (c.without_profile) no_profile.emplace();
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(*c.size_limit);
            events = decrypt(c.input, c.password);
        }
        std::vector<std::string> trail = c.running;
        trail.push_back("error:" + c.error);
        ASSERT_EQ(event_trail(events), trail);
        const auto& error = events.back().json;
        EXPECT_EQ(error.at("processed"), 0);
        EXPECT_EQ(error.at("total"), c.input.size);  // the container's size
        EXPECT_EQ(error.at("outputName"), "");
        EXPECT_EQ(error.at("outputType"), "");
        EXPECT_EQ(fs::exists(fresh.dir() / "Documents"), c.documents);
        EXPECT_EQ(folder_entries(fresh.decrypted()), c.files);
        if (!c.files.empty()) {
            EXPECT_EQ(text_of(read_file(fresh.decrypted() / c.files[0])), c.content);
        }
        EXPECT_EQ(registered(), 0u);
    }
}

// Creating the restored file in an unwritable folder must fail with the CREATE prefix right after
// Preparing.
TEST_F(JobTest, DecryptionIntoAnUnwritableFolderFailsCreation) {
    const LargeInput in = input_for(make_input("c.txt", bytes_of(make_fixture({bytes_of("x")}).text())));
    fs::create_directories(profile.decrypted());
    const auto err = profile.make_unwritable(profile.decrypted());
    if (!err) GTEST_SKIP() << "no way to make a folder unwritable here";
    EXPECT_EQ(event_trail(decrypt(in)),
              (std::vector<std::string>{"running:Preparing", "error:Tarvo V3 CREATE: " + os_text(*err)}));
}

// Names are cleaned for the file: "../x:y" becomes "_x_y". A header without a name gives
// "decrypted_file". ". . ." is reported as "." but stored as Tarvo_file. The type passes through
// unchanged.
TEST_F(JobTest, RestoredNamesAndTypesComeFromTheHeader) {
    struct Case {
        std::optional<std::string> name;
        std::string type;
        std::string output_name;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"../x:y", "image/png", "_x_y", "_x_y"},
        {std::nullopt, "", "decrypted_file", "decrypted_file"},
        {". . .", "text/plain", ".", "Tarvo_file"},  // "." is sanitised once more for the file
        {"report.pdf", "application/pdf", "report.pdf", "report.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output_name);
        FixtureOptions options;
        options.type = c.type;
        FixtureContainer fixture = make_fixture({bytes_of("abc"), bytes_of("de")}, options);
        // options.type must be set before the first build, which serves the nameless case; with a
        // name the fixture is built again.
        if (c.name) {
            options.name = *c.name;
            fixture = make_fixture({bytes_of("abc"), bytes_of("de")}, options);
        } else {
            fixture.lines[1] = header_line_for("{\"salt\":\"" + base64::encode(options.salt) + "\",\"size\":5,\"type\":\"" +
                                               c.type + "\"}");
        }
        const auto events = decrypt(input_for(make_input("c.txt", bytes_of(fixture.text()))));
        ASSERT_EQ(event_trail(events),
                  (std::vector<std::string>{"running:Preparing", "running:Opening", "running:Opening", "done:Saved"}));
        const auto& done = events.back().json;
        EXPECT_EQ(done.at("outputName"), c.output_name);
        EXPECT_EQ(done.at("outputType"), c.type);
        EXPECT_EQ(done.at("processed"), 5);
        EXPECT_EQ(done.at("total"), 5);
        EXPECT_EQ(events[1].json.at("processed"), 3);
        EXPECT_EQ(events[1].json.at("outputName"), c.output_name);
        const auto path = registered_path(done.at("outputToken"));
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, profile.decrypted() / c.file);
        EXPECT_EQ(text_of(read_file(*path)), "abcde");
    }
}

// A name stored on a system that counts UTF-16 units can be longer in UTF-8 than a file name
// may be here; the file is restored all the same, under a name cut to fit.
TEST_F(JobTest, StoredNamesTooLongForAFileNameStillRestore) {
    // Each character is 3 bytes in UTF-8. 83 of them plus ".pdf" make 253 bytes, where 84 would
    // make 256, and the second restore gives up one more character for "_002", making 254. The 300
    // 'a' cut to 255, then to 251 plus "_002".
    std::string cjk100;
    for (int i = 0; i < 100; ++i) cjk100 += "\xE6\x96\x87";
    const std::string cjk83 = cjk100.substr(0, 83 * 3);
    const std::string cjk82 = cjk100.substr(0, 82 * 3);
    struct Case {
        std::string name;
        std::vector<std::string> files;  // the first restore's, then the second's
    };
    const std::vector<Case> cases = {
        {cjk100 + ".pdf", {cjk83 + ".pdf", cjk82 + "_002.pdf"}},
        {std::string(300, 'a'), {std::string(255, 'a'), std::string(251, 'a') + "_002"}},
    };
    const std::vector<Bytes> blocks = {pattern_bytes(1000, 3), pattern_bytes(77, 9)};
    Bytes whole = blocks[0];
    whole.insert(whole.end(), blocks[1].begin(), blocks[1].end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files[0]);
        TempProfile fresh;
        FixtureOptions options;
        options.name = c.name;
        const LargeInput in = input_for(make_input("long_v3.txt", bytes_of(make_fixture(blocks, options).text())));
        // Each restore of the same container takes the next free name, while the events keep
        // reporting the name stored in the header.
        for (const std::string& file : c.files) {
            const auto events = decrypt(in);
            ASSERT_EQ(events.back().json.at("state"), "done") << events.back().json.dump();
            EXPECT_EQ(events.back().json.at("outputName"), c.name);  // the name as stored, as before
            EXPECT_EQ(events[1].json.at("outputName"), c.name);
            const auto path = registered_path(events.back().json.at("outputToken"));
            ASSERT_TRUE(path);
            EXPECT_EQ(*path, fresh.decrypted() / file);
            EXPECT_LE(path->filename().string().size(), 255u);
            EXPECT_EQ(read_file(*path), whole);
        }
        std::vector<std::string> expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_entries(fresh.decrypted()), expected);
    }
}

// The failed attempt leaves an empty notes.txt behind, so the successful retry is written to
// notes_002.txt, yet its event still reports notes.txt.
TEST_F(JobTest, RetryAfterAWrongPasswordGetsTheNextName) {
    const LargeInput in = input_for(make_input("c.txt", bytes_of(make_fixture({bytes_of("secret")}).text())));
    EXPECT_EQ(event_trail(decrypt(in, "guess")).back(), "error:Wrong password or damaged V3 file");
    const auto events = decrypt(in, "pw");
    ASSERT_EQ(events.back().json.at("state"), "done");
    EXPECT_EQ(events.back().json.at("outputName"), "notes.txt");
    EXPECT_EQ(registered_path(events.back().json.at("outputToken")), profile.decrypted() / "notes_002.txt");
    EXPECT_EQ(folder_entries(profile.decrypted()), (std::vector<std::string>{"notes.txt", "notes_002.txt"}));
    EXPECT_EQ(fs::file_size(profile.decrypted() / "notes.txt"), 0u);
    EXPECT_EQ(text_of(read_file(profile.decrypted() / "notes_002.txt")), "secret");
}

}  // namespace
