/*
 * Tests for output storage: where desktop saves go, which category folder they use, how folders
 * are made, how file names are cleaned, how a free path is picked and exclusively created, and how
 * saved outputs are registered under tokens. A requested name is sanitized first, then cut to the
 * folder's byte limit, then tried as itself and with counters before the "_copy" fallback.
 * Creation, not the path query, is the only step that proves a name is free. Tests that touch
 * files use a fresh profile folder, and path cases clear the folder between rows.
 */
#include "storage/output_storage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

#include "core/system_error.hpp"
#include "engine_test_support.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::storage;
using namespace tarvo::testing;

// The profile directory wins over HOME; when neither is set, the root is an error value rather
// than a guessed path.
TEST(OutputRoot, FromUserProfileThenHomeElseUnavailable) {
    TempProfile profile;
    EXPECT_EQ(desktop_output_root(), profile.dir() / "Documents" / "Tarvo");
    EXPECT_FALSE(fs::exists(profile.dir() / "Documents"));  // the root is named, not made
    {
        NoProfile none;
        ::setenv("HOME", "/home/someone", 1);
        EXPECT_EQ(desktop_output_root(), fs::path("/home/someone/Documents/Tarvo"));
        ::unsetenv("HOME");
        auto root = desktop_output_root();
        ASSERT_FALSE(root);
        EXPECT_EQ(root.error(), "DESKTOP_SAVE_UNAVAILABLE");
    }
}

// Only the four exact lowercase names map to themselves; any other value, including case variants,
// padded strings and path-like text, falls back to "text", so a category can never pick a folder
// outside the four.
TEST(OutputRoot, CategoryRuleIsExactAndCaseSensitive) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"encrypted", "encrypted"}, {"decrypted", "decrypted"}, {"reports", "reports"}, {"text", "text"},
        {"", "text"},  {"Reports", "text"}, {"ENCRYPTED", "text"}, {" reports", "text"}, {"reports ", "text"},
        {"../encrypted", "text"},
    };
    for (const auto& [category, folder] : cases) EXPECT_EQ(category_folder(category), folder) << category;
}

// ensure_folder accepts a folder that already exists, and reports the errno text for whatever
// blocks the chain, behind a fixed prefix.
TEST(OutputRoot, EnsureFolderMakesTheChainAndNamesWhatIsInTheWay) {
    TempProfile profile;
    const fs::path folder = profile.root() / "encrypted";
    ASSERT_TRUE(ensure_folder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(ensure_folder(folder));  // existing: no failure

    // A regular file on the folder's name gives EEXIST, and asking for a folder below that file
    // gives ENOTDIR.
    write_file(profile.root() / "reports", "a file");
    auto blocked = ensure_folder(profile.root() / "reports");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Tarvo DESKTOP DIR: " + system_error_text(EEXIST));
    auto under_file = ensure_folder(profile.root() / "reports" / "deeper");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "Tarvo DESKTOP DIR: " + system_error_text(ENOTDIR));
}

// Reserved path characters and control characters become "_", the ends are trimmed of white space
// and dots, an empty result becomes "Tarvo_file", and ill-formed UTF-8 becomes U+FFFD. Names that
// trim to "." or ".." are kept here and dealt with when a path is chosen.
TEST(Sanitizer, Cases) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b:c?.txt", "a_b_c_.txt"},
        {"q\"*<>|\\x", "q______x"},
        {"\tname", "_name"},               // controls become "_" before trimming
        {"a\x7f" "b\xC2\x85" "c\xC2\x9F" "d", "a_b_c_d"},  // DEL and the C1 controls too
        {" ..name.. ", "name"},
        {"...", "Tarvo_file"},
        {"   ", "Tarvo_file"},
        {"", "Tarvo_file"},
        {"a. .", "a."},
        {". .a", ".a"},
        {". . .", "."},
        {". .. .", ".."},
        {"name\xC2\xA0", "name"},          // no-break space at the end
        {"\xE3\x80\x80wide\xE2\x80\xA8", "wide"},  // ideographic space, line separator
        {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.pdf", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.pdf"},
        {"\xE2\x80\x8Bzero", "\xE2\x80\x8Bzero"},  // zero-width space is no white space
        {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(sanitize_file_name(name), expected) << name;
}

// Each test gets an empty "out" folder; touch fills placeholders with "taken" so later reads can
// tell untouched files from newly created ones.
class FreePath : public ::testing::Test {
protected:
    TempProfile profile;
    fs::path folder = profile.dir() / "out";
    void SetUp() override { fs::create_directories(folder); }
    void touch(const std::string& name) { write_file(folder / name, "taken"); }
};

// The counter goes before the last extension, for example "archive.tar.gz" becomes
// "archive.tar_002.gz". A name that sanitizes to "." always counts as taken, so its counter goes
// on the fallback name.
TEST_F(FreePath, CandidatesInOrder) {
    struct Case {
        std::vector<std::string> present;
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "report.txt", "report.txt"},
        {{"report.txt"}, "report.txt", "report_002.txt"},
        {{"report.txt", "report_002.txt"}, "report.txt", "report_003.txt"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar_002.gz"},
        {{"README"}, "README", "README_002"},
        {{".profile"}, ". .profile", ".profile_002"},  // a leading dot is no extension
        {{"a."}, "a. .", "a_002"},                      // an empty extension counts as none
        {{}, "a:b", "a_b"},
        {{"Tarvo_file"}, "", "Tarvo_file_002"},
        {{}, ". . .", "Tarvo_file_002"},  // "." is the folder itself: always taken
        {{}, ". .. .", "Tarvo_file_002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one fixture folder, so each row starts from an empty folder to keep earlier
        // creations out of the way.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& p : c.present) touch(p);
        // The query and the creating call must agree on the same candidate for every row.
        EXPECT_EQ(unique_output_path(folder, c.name), folder / c.expected);
        auto created = create_unique_output_file(folder, c.name);
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(created->path, folder / c.expected);
    }
}

// Any directory entry takes a name, not only regular files.
TEST_F(FreePath, AFolderTakesTheNameLikeAFile) {
    fs::create_directories(folder / "report.txt");
    EXPECT_EQ(unique_output_path(folder, "report.txt"), folder / "report_002.txt");
}

// Counters are padded to three digits but not capped: with "_002" to "_999" taken, the next one is
// "_1000".
TEST_F(FreePath, CountersGrowPastThreeDigits) {
    touch("report.txt");
    for (int i = 2; i <= 999; ++i) touch("report_" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".txt");
    EXPECT_EQ(unique_output_path(folder, "report.txt"), folder / "report_1000.txt");
}

// With "_002" through "_9999" taken, the last candidate is "x_copy", which drops the extension.
TEST_F(FreePath, CopyIsTheLastCandidateAndNothingIsEverReplaced) {
    touch("x.bin");
    for (int i = 2; i <= 9999; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "x_%03d.bin", i);
        touch(name);
    }
    EXPECT_EQ(unique_output_path(folder, "x.bin"), folder / "x_copy");
    auto created = create_unique_output_file(folder, "x.bin");
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->path, folder / "x_copy");

    // Now every candidate is taken: the search fails instead of handing out a used path.
    EXPECT_EQ(unique_output_path(folder, "x.bin"), folder / "x_copy");
    // Once "x_copy" exists too, the query still names it, but creation fails with EEXIST instead
    // of opening a used path.
    auto refused = create_unique_output_file(folder, "x.bin");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), system_error_text(EEXIST));
    // The earlier created file stays empty and a placeholder keeps its contents, so nothing was
    // overwritten.
    EXPECT_EQ(text_of(read_file(folder / "x_copy")), "");
    EXPECT_EQ(text_of(read_file(folder / "x_5000.bin")), "taken");
}

// A dangling link looks free to fs::exists, yet creation treats it as taken and moves on to
// "_002"; the link target is never created.
TEST_F(FreePath, CreationNeverFollowsALinkAndReportsOtherFailures) {
    const fs::path target = profile.dir() / "elsewhere.txt";
    fs::create_symlink(target, folder / "note.txt");  // dangling: "free" to a metadata query
    auto created = create_unique_output_file(folder, "note.txt");
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->path, folder / "note_002.txt");
    EXPECT_FALSE(fs::exists(target));

    // A missing folder gives ENOENT and is not retried under other names.
    auto missing = create_unique_output_file(folder / "missing", "a.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), system_error_text(ENOENT));
}

// A name valid where it was made can be longer than a file name may be here: 100 CJK
// characters are 100 UTF-16 units but 300 bytes of UTF-8. Every candidate is cut to fit.
TEST_F(FreePath, LongNamesAreCutToTheFolderLimitAtACharacterBoundary) {
    // With a 255-byte limit, the extension is kept and the stem is cut. For example, 83 CJK
    // characters are 249 bytes and fit with ".pdf" in 253, while 84 would need 256. With a
    // counter, 247 + "_002" + ".txt" makes 255 bytes.
    ASSERT_EQ(::pathconf(folder.c_str(), _PC_NAME_MAX), 255) << "these cases are worked out for 255 bytes";
    const auto repeat = [](std::string_view unit, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    const std::string cjk = "\xE6\x96\x87";        // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    struct Case {
        std::string what;
        std::vector<std::string> present;
        std::string name;
        std::string expected;
    };
    // When the extension leaves no room, the whole name is cut from the end; when it leaves one
    // byte, the stem shrinks to "a". A name is measured after sanitizing, so ":" counts as one
    // byte.
    const std::vector<Case> cases = {
        {"254 bytes fit", {}, std::string(250, 'a') + ".txt", std::string(250, 'a') + ".txt"},
        {"255 bytes fit", {}, std::string(251, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {"256 bytes lose one of the stem", {}, std::string(252, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {"255 bytes without extension fit", {}, std::string(255, 'n'), std::string(255, 'n')},
        {"256 bytes without extension", {}, std::string(256, 'n'), std::string(255, 'n')},
        {"300 bytes without extension", {}, std::string(300, 'n'), std::string(255, 'n')},
        {"a counter on a name that fits only alone", {std::string(251, 'a') + ".txt"}, std::string(251, 'a') + ".txt",
         std::string(247, 'a') + "_002.txt"},
        {"a counter without extension", {std::string(255, 'n')}, std::string(300, 'n'), std::string(251, 'n') + "_002"},
        {"the next counter", {std::string(255, 'n'), std::string(251, 'n') + "_002"}, std::string(300, 'n'),
         std::string(251, 'n') + "_003"},
        {"a CJK stem: 83 whole characters, not 83 and a third", {}, repeat(cjk, 100) + ".pdf",
         repeat(cjk, 83) + ".pdf"},
        {"a CJK stem with a counter", {repeat(cjk, 83) + ".pdf"}, repeat(cjk, 100) + ".pdf",
         repeat(cjk, 82) + "_002.pdf"},
        {"a CJK stem without extension", {}, repeat(cjk, 100), repeat(cjk, 85)},
        {"four-byte characters", {}, repeat(emoji, 70) + ".png", repeat(emoji, 62) + ".png"},
        {"an extension that leaves no room is cut with the stem", {}, "ab." + std::string(300, 'e'),
         "ab." + std::string(252, 'e')},
        {"an extension that leaves one byte keeps it", {}, "ab." + std::string(253, 'e'),
         "a." + std::string(253, 'e')},
        {"names are sanitised before they are measured", {}, std::string(254, 'a') + ":", std::string(254, 'a') + "_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& p : c.present) touch(p);
        ASSERT_LE(c.expected.size(), 255u);
        EXPECT_EQ(unique_output_path(folder, c.name), folder / c.expected);
        auto created = create_unique_output_file(folder, c.name);
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(created->path, folder / c.expected);
        EXPECT_TRUE(fs::is_regular_file(folder / c.expected));
    }
}

// 6 threads each create 40 files under one name. Failed calls record nothing, so 240 distinct
// paths and 240 entries prove that every call succeeded and that no two threads got the same path.
TEST_F(FreePath, WritersAtTheSameTimeNeverShareAPath) {
    constexpr int kThreads = 6;
    constexpr int kEach = 40;
    std::vector<std::vector<fs::path>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto created = create_unique_output_file(folder, "same.txt");
                if (created) made[t].push_back(created->path);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<fs::path> distinct;
    for (const auto& list : made) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(folder_entries(folder).size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(SavedOutputs, RegisterMakesDistinctTokensAndSurvivesAPoisonedLock) {
    auto state = LargeFileState::create();
    const std::string a = register_saved_output(state.saved_outputs, "/out/a");
    const std::string b = register_saved_output(state.saved_outputs, "/out/b");
    // Tokens carry the process id and a counter that starts with a nonzero digit.
    const std::regex form("desktop_output_" + std::to_string(::getpid()) + "_[1-9][0-9]*");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, b);
    {
        auto guard = state.saved_outputs->lock();
        EXPECT_EQ(guard->at(a), fs::path("/out/a"));
        EXPECT_EQ(guard->at(b), fs::path("/out/b"));
    }
    // Throwing while a guard is held marks the lock as poisoned.
    try {
        auto guard = state.saved_outputs->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    // Registering after poisoning still returns a well-formed token, but the map is left
    // unchanged: it keeps two entries and has no entry for c.
    const std::string c = register_saved_output(state.saved_outputs, "/out/c");
    EXPECT_TRUE(std::regex_match(c, form)) << c;
    auto guard = state.saved_outputs->lock();
    EXPECT_TRUE(guard.poisoned());  // the mark stays
    EXPECT_EQ(guard->size(), 2u);
    EXPECT_EQ(guard->count(c), 0u);
}

}  // namespace
