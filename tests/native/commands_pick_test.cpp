// Picking files: the dialog request, the records answered, what lands in the shared
// state, and every way a pick can fail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "commands/file_url.hpp"
#include "commands/picking.hpp"
#include "commands_support.hpp"

namespace tarvo::testing {
namespace {

using PickTest = CommandsTest;

// Only the exact lowercase kinds "photo" and "video" get a filter; case variants, a trailing
// space, "image" and the empty string get none, and every kind starts in the profile's Downloads
// folder.
TEST_F(PickTest, FilterAndStartFolderFollowTheKind) {
    const platform::FileFilter images{"Images", {"png", "jpg", "jpeg", "webp", "gif"}};
    const platform::FileFilter videos{"Videos", {"mp4", "mov", "webm"}};
    // Each case pairs a kind with the exact filter list the open request must carry.
    const struct {
        std::string kind;
        std::vector<platform::FileFilter> filters;
    } cases[] = {
        {"photo", {images}}, {"video", {videos}}, {"file", {}},  {"", {}},
        {"Photo", {}},       {"VIDEO", {}},       {"photo ", {}}, {"image", {}},
    };
    for (const auto& c : cases) {
        // With no answer queued, the pick answers CANCEL, yet the dialog request is still
        // recorded.
        EXPECT_EQ(call("pick_desktop_files", {{"kind", c.kind}}).error, "CANCEL");
        const auto requests = dialogs_->open_requests();
        ASSERT_FALSE(requests.empty());
        // Requests pile up over the loop, so back() is the one from this iteration.
        EXPECT_EQ(requests.back().filters, c.filters) << "kind '" << c.kind << "'";
        EXPECT_EQ(requests.back().start_folder, profile_ / "Downloads");
    }
}

// With both USERPROFILE and HOME removed, the pick fails before any dialog is opened.
TEST_F(PickTest, WithoutAProfileNoDialogIsShown) {
    ScopedEnv no_profile("USERPROFILE", std::nullopt);
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error, "DESKTOP_PICK_UNAVAILABLE");
    EXPECT_EQ(dialogs_->dialogs_shown(), 0U);
}

// HOME is used only when USERPROFILE is missing; the start folder need not exist for the request
// to name it.
TEST_F(PickTest, HomeStandsInForAMissingUserProfile) {
    ScopedEnv no_profile("USERPROFILE", std::nullopt);
    ScopedEnv home("HOME", (profile_ / "home").string());
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error, "CANCEL");
    EXPECT_EQ(dialogs_->open_requests().at(0).start_folder, profile_ / "home" / "Downloads");
}

// A cancel rejects with CANCEL, while an empty choice resolves to "[]"; neither one adds a large
// input.
TEST_F(PickTest, CancelAndEmptyChoiceRecordNothing) {
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error, "CANCEL");
    dialogs_->queue_open(std::vector<platform::DialogEntry>{});
    const Answer empty = call("pick_desktop_files", {{"kind", "file"}});
    ASSERT_TRUE(empty.resolved) << empty;
    EXPECT_EQ(empty.value, "[]");
    EXPECT_TRUE(env_.state.large_inputs->lock()->empty());
}

TEST_F(PickTest, RecordsEachFileAndAnswersItsRecordInDialogOrder) {
    const fs::path photo = profile_ / "IMG_0001.JPG";
    const fs::path empty = profile_ / "empty";
    write_file(photo, "12345");
    write_file(empty, "");
    dialogs_->queue_open(std::vector<platform::DialogEntry>{photo, empty});

    const Answer answer = call("pick_desktop_files", {{"kind", "photo"}});
    ASSERT_TRUE(answer.resolved) << answer;
    const std::string pid = std::to_string(::getpid());
    // Every record carries empty bytes with nativeLarge true and an empty thumbnail; the size is
    // the file length (5 for "12345"), and a name with no extension gets application/octet-stream.
    // The two groups capture the tokens, each desktop_file_<pid>_<digits>.
    const std::regex record(
        R"re(\[\{"name":"IMG_0001\.JPG","mime":"image/jpeg","size":5,"bytes":\[\],"nativeLarge":true,)re"
        R"re("token":"(desktop_file_)re" + pid + R"re(_[0-9]+)","thumbnail":""\},)re"
        R"re(\{"name":"empty","mime":"application/octet-stream","size":0,"bytes":\[\],"nativeLarge":true,)re"
        R"re("token":"(desktop_file_)re" + pid + R"re(_[0-9]+)","thumbnail":""\}\])re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(answer.value, match, record)) << answer.value;
    // Two files from one pick must never share a token.
    ASSERT_NE(match[1].str(), match[2].str());

    // Shared state is keyed by token; each entry keeps the real path, name, mime and size.
    auto inputs = env_.state.large_inputs->lock();
    ASSERT_EQ(inputs->size(), 2U);
    const LargeInput& first = inputs->at(match[1].str());
    EXPECT_EQ(first.path, photo);
    EXPECT_EQ(first.name, "IMG_0001.JPG");
    EXPECT_EQ(first.mime, "image/jpeg");
    EXPECT_EQ(first.size, 5U);
    const LargeInput& second = inputs->at(match[2].str());
    EXPECT_EQ(second.path, empty);
    EXPECT_EQ(second.size, 0U);
}

// The record's name falls back to Tarvo_file, but the mime still comes from the .PNG extension and
// the stored path keeps the original bytes.
TEST_F(PickTest, NameThatIsNotUtf8BecomesTarvoFileAndKeepsItsType) {
    const fs::path odd = profile_ / "bad\xFF\xFEname.PNG";
    write_file(odd, "png");
    dialogs_->queue_open(std::vector<platform::DialogEntry>{odd});
    const Answer answer = call("pick_desktop_files", {{"kind", "file"}});
    ASSERT_TRUE(answer.resolved) << answer;
    const json record = answer.json_value().at(0);
    EXPECT_EQ(record.at("name"), "Tarvo_file");
    EXPECT_EQ(record.at("mime"), "image/png");
    EXPECT_EQ(env_.state.large_inputs->lock()->at(record.at("token")).path, odd)
        << "the file is kept at its true path";
}

// A file URL counts only with an empty host or localhost, with the scheme matched in any case; %20
// and %25 decode to a space and a percent sign, and every other scheme or host rejects with
// DESKTOP_PICK_PATH.
TEST_F(PickTest, LocationsInUrlFormCountOnlyForLocalFiles) {
    const fs::path spaced = profile_ / "a b%.txt";
    write_file(spaced, "abc");
    const struct {
        std::string url;
        bool local;
    } cases[] = {
        {"file://" + (profile_ / "a%20b%25.txt").string(), true},
        {"FILE://localhost" + (profile_ / "a%20b%25.txt").string(), true},
        {"sftp://host" + spaced.string(), false},
        {"https://example.com/a.txt", false},
        {"file://otherhost" + spaced.string(), false},
    };
    // State piles up over the iterations, so each local case looks up only its own token.
    for (const auto& c : cases) {
        dialogs_->queue_open(std::vector<platform::DialogEntry>{platform::LocationUrl{c.url}});
        const Answer answer = call("pick_desktop_files", {{"kind", "file"}});
        if (c.local) {
            ASSERT_TRUE(answer.resolved) << c.url << " " << answer;
            const json record = answer.json_value().at(0);
            EXPECT_EQ(record.at("name"), "a b%.txt");
            EXPECT_EQ(record.at("size"), 3);
            EXPECT_EQ(env_.state.large_inputs->lock()->at(record.at("token")).path, spaced);
        } else {
            EXPECT_EQ(answer.error, "DESKTOP_PICK_PATH") << c.url;
        }
    }
}

// Entries are handled in dialog order: the first is recorded, the missing second fails with its OS
// error text, and the third is never reached.
TEST_F(PickTest, FirstFailingEntryEndsThePickAndEarlierInsertsStay) {
    const fs::path first = profile_ / "first.txt";
    const fs::path third = profile_ / "third.txt";
    write_file(first, "1");
    write_file(third, "3");
    dialogs_->queue_open(
        std::vector<platform::DialogEntry>{first, profile_ / "gone.txt", third});
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error,
              "Tarvo DESKTOP PICK META: No such file or directory (os error 2)");
    auto inputs = env_.state.large_inputs->lock();
    ASSERT_EQ(inputs->size(), 1U) << "the third file is not looked at";
    EXPECT_EQ(inputs->begin()->second.path, first);
}

// A non-local URL fails the same way after a good entry; the earlier insert is kept.
TEST_F(PickTest, UrlEntryThatIsNotLocalAfterAGoodOne) {
    const fs::path first = profile_ / "first.txt";
    write_file(first, "1");
    dialogs_->queue_open(std::vector<platform::DialogEntry>{
        first, platform::LocationUrl{"smb://server/share/x.txt"}});
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error, "DESKTOP_PICK_PATH");
    EXPECT_EQ(env_.state.large_inputs->lock()->size(), 1U);
}

// Tokens are unique per entry, not per path: three entries for one file give three tokens and
// three map entries.
TEST_F(PickTest, SameFileTwiceGetsTwoTokens) {
    const fs::path file = profile_ / "same.txt";
    write_file(file, "s");
    const auto a = pick({file});
    const auto b = pick({file, file});
    ASSERT_EQ(a.size(), 1U);
    ASSERT_EQ(b.size(), 2U);
    EXPECT_NE(a[0], b[0]);
    EXPECT_NE(b[0], b[1]) << "one clock tick must not merge two files of one pick";
    auto inputs = env_.state.large_inputs->lock();
    EXPECT_EQ(inputs->size(), 3U);
    for (const auto& token : {a[0], b[0], b[1]}) EXPECT_EQ(inputs->at(token).path, file);
}

// The poison persists, so both attempts fail with DESKTOP_STATE_LOCK and nothing is inserted.
TEST_F(PickTest, PoisonedInputsFailAtTheFirstFile) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    poison(*env_.state.large_inputs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        dialogs_->queue_open(std::vector<platform::DialogEntry>{file});
        EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error, "DESKTOP_STATE_LOCK");
    }
    EXPECT_TRUE(env_.state.large_inputs->lock()->empty());
}

// The mime comes from the text after the last dot of the final component, matched without ASCII
// case. "archive.tar.gz" sees only gz, and ".png" or "x." count as no extension. A dot in a folder
// name is ignored, "..png" still yields png, and non-ASCII bytes in the extension make it unknown.
TEST(MimeFromExtension, ByTheLastDotOfTheLastComponent) {
    const struct {
        const char* path;
        const char* mime;
    } cases[] = {
        {"/d/IMG_0001.JPG", "image/jpeg"},   {"/d/clip.MOV", "video/quicktime"},
        {"/d/data.Json", "application/json"}, {"/d/archive.tar.gz", "application/octet-stream"},
        {"/d/README", "application/octet-stream"}, {"/d/.png", "application/octet-stream"},
        {"/d/x.", "application/octet-stream"}, {"/d.png/notes", "application/octet-stream"},
        {"/d/a.txt", "text/plain"},           {"/d/a.jpeg", "image/jpeg"},
        {"/d/a.png", "image/png"},            {"/d/a.gif", "image/gif"},
        {"/d/a.webp", "image/webp"},          {"/d/a.pdf", "application/pdf"},
        {"/d/a.mp4", "video/mp4"},            {"/d/a.WebM", "video/webm"},
        {"/d/..png", "image/png"},            {"/d/a.p\xC4\xB0NG", "application/octet-stream"},
        {"/d/a.\xFFpng", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(commands::mime_from_extension(c.path), c.mime) << c.path;
}

// Accepts an empty host, localhost, or the single-slash form, and drops the query and fragment.
// Percent escapes become raw bytes, but a truncated escape, non-hex digits or %00 reject the URL,
// as do other hosts, other schemes, relative forms and plain paths.
TEST(LocalPathFromUrl, DecodesLocalFileUrlsOnly) {
    const struct {
        const char* url;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/me/a%20b.png", "/home/me/a b.png"},
        {"file://localhost/x", "/x"},
        {"file:/x/y", "/x/y"},
        {"file:///x?q=1#frag", "/x"},
        {"file:///%C3%A9t%C3%A9", "/\xC3\xA9t\xC3\xA9"},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file://host/x", std::nullopt},
        {"file://", std::nullopt},
        {"file:relative", std::nullopt},
        {"http://localhost/x", std::nullopt},
        {"/plain/path", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = commands::local_path_from_url(c.url);
        if (c.path) {
            ASSERT_TRUE(path) << c.url;
            EXPECT_EQ(path->string(), *c.path) << c.url;
        } else {
            EXPECT_FALSE(path) << c.url;
        }
    }
}

}  // namespace
}  // namespace tarvo::testing
