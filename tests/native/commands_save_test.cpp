// Saving content: into the category folders of the output root, and through the save
// dialog to wherever the user chooses.

#include <gtest/gtest.h>
#include <fcntl.h>

#include <string>
#include <vector>

#include "commands_support.hpp"

namespace tarvo::testing {
namespace {

// Each char passes through unsigned char so bytes from 0x80 up become 128 to 255 rather than
// negative numbers.
json byte_list(std::string_view content) {
    json list = json::array();
    for (const char c : content) list.push_back(static_cast<unsigned char>(c));
    return list;
}

using SaveDesktopFileTest = CommandsTest;

// Only the four exact lowercase categories pick their folder; anything else, "../encrypted"
// included, falls back to text. In names, "/" and ":" become "_", and leading or trailing dots and
// spaces are trimmed, so "../../x.txt" becomes ".._.._x.txt" and then "_.._x.txt". A name left
// empty becomes Tarvo_file, so "..." collides with the file saved by the case before it and gets
// _002.
TEST_F(SaveDesktopFileTest, CategoryChoosesOneOfFourFoldersAndNameIsCleaned) {
    const struct {
        std::string name;
        std::string category;
        std::string stored;  // relative to the output root
    } cases[] = {
        {"TARVO_TEXT_RESULT.txt", "text", "text/TARVO_TEXT_RESULT.txt"},
        {"TARVO_VEXO_REPORT.txt", "reports", "reports/TARVO_VEXO_REPORT.txt"},
        {"e.bin", "encrypted", "encrypted/e.bin"},
        {"d.bin", "decrypted", "decrypted/d.bin"},
        {"r1.txt", "Reports", "text/r1.txt"},
        {"r2.txt", " reports", "text/r2.txt"},
        {"r3.txt", "TEXT", "text/r3.txt"},
        {"r4.txt", "", "text/r4.txt"},
        {"r5.txt", "../encrypted", "text/r5.txt"},
        {"../../x.txt", "text", "text/_.._x.txt"},
        {"a/b:c.txt", "text", "text/a_b_c.txt"},
        {" .memo. ", "text", "text/memo"},
        {"", "reports", "reports/Tarvo_file"},
        {"...", "reports", "reports/Tarvo_file_002"},
    };
    for (const auto& c : cases) {
        // Content differs per case, so each read proves its own file was written.
        const std::string content = "content of " + c.stored;
        const Answer answer = call("save_desktop_file",
                                   {{"bytes", byte_list(content)}, {"name", c.name}, {"category", c.category}});
        ASSERT_TRUE(answer.resolved) << c.name << " " << answer;
        const fs::path expected = output_root() / c.stored;
        EXPECT_EQ(answer.json_value(), expected.string());
        EXPECT_EQ(read_file(expected), content) << c.stored;
    }
    // Every entry under the profile must lie inside Documents, so no name or category escapes the
    // output root.
    for (const auto& entry : tree_of(profile_)) {
        EXPECT_TRUE(entry.starts_with("Documents")) << entry << " lies outside the output root";
    }
}

// Only the chosen category folder is created, alongside Documents and Tarvo; empty bytes still
// produce the file.
TEST_F(SaveDesktopFileTest, FirstSaveCreatesTheFoldersAndEmptyContentMakesAnEmptyFile) {
    const Answer answer =
        call("save_desktop_file", {{"bytes", json::array()}, {"name", "e.txt"}, {"category", "text"}});
    ASSERT_TRUE(answer.resolved) << answer;
    EXPECT_EQ(tree_of(profile_), (std::vector<std::string>{"Documents", "Documents/Tarvo",
                                                            "Documents/Tarvo/text",
                                                            "Documents/Tarvo/text/e.txt"}));
    EXPECT_EQ(fs::file_size(output_root() / "text" / "e.txt"), 0U);
}

// An existing name gets _002, then _003, inserted before the extension; the first file keeps its
// content.
TEST_F(SaveDesktopFileTest, SameNameAgainGetsTheNextCounterAndNothingIsReplaced) {
    std::vector<std::string> answered;
    for (const char* content : {"one", "two", "three"}) {
        const Answer answer = call("save_desktop_file",
                                   {{"bytes", byte_list(content)}, {"name", "TARVO_TEXT_RESULT.txt"}, {"category", "text"}});
        ASSERT_TRUE(answer.resolved) << answer;
        answered.push_back(answer.json_value());
    }
    const fs::path folder = output_root() / "text";
    EXPECT_EQ(answered, (std::vector<std::string>{(folder / "TARVO_TEXT_RESULT.txt").string(),
                                                  (folder / "TARVO_TEXT_RESULT_002.txt").string(),
                                                  (folder / "TARVO_TEXT_RESULT_003.txt").string()}));
    EXPECT_EQ(read_file(folder / "TARVO_TEXT_RESULT.txt"), "one");
    EXPECT_EQ(read_file(folder / "TARVO_TEXT_RESULT_003.txt"), "three");
    EXPECT_TRUE(env_.state.saved_outputs->lock()->empty()) << "no token is made for a save";
}

// Covers all 256 byte values around a 70000-byte run, sent once as parsed JSON and once as raw
// text. The second save gets a counter name, so the path is taken from the answer.
TEST_F(SaveDesktopFileTest, ContentIsWrittenByteForByte) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    const std::string content = all_bytes + std::string(70000, '\x7F') + all_bytes;
    for (const bool as_text : {false, true}) {
        const json args = {{"bytes", byte_list(content)}, {"name", "bin.dat"}, {"category", "encrypted"}};
        const Answer answer = as_text ? call_text("save_desktop_file", args.dump())
                                      : call("save_desktop_file", args);
        ASSERT_TRUE(answer.resolved) << answer;
        EXPECT_EQ(read_file(answer.json_value().get<std::string>()), content);
    }
}

// The fixture's temporary profile stays empty because no folder is created when no profile is
// known.
TEST_F(SaveDesktopFileTest, WithoutAProfileNothingIsCreated) {
    ScopedEnv no_profile("USERPROFILE", std::nullopt);
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(call("save_desktop_file", {{"bytes", {1}}, {"name", "a"}, {"category", "text"}}).error,
              "DESKTOP_SAVE_UNAVAILABLE");
    EXPECT_TRUE(tree_of(profile_).empty());
}

// The category "other" falls back to text, where a plain file already sits; the error keeps its
// prefix and ends with the OS error, and the file is left unchanged.
TEST_F(SaveDesktopFileTest, AFileWhereTheCategoryFolderShouldBe) {
    fs::create_directories(output_root());
    write_file(output_root() / "text", "not a folder");
    const Answer answer = call("save_desktop_file", {{"bytes", {1}}, {"name", "a"}, {"category", "other"}});
    EXPECT_TRUE(answer.error.starts_with("Tarvo DESKTOP DIR: ")) << answer;
    EXPECT_TRUE(answer.error.ends_with(")")) << answer;
    EXPECT_EQ(read_file(output_root() / "text"), "not a folder");
}

// The stem is cut and the extension kept: 251 n characters plus ".txt" make a 255-byte name.
TEST_F(SaveDesktopFileTest, NameTooLongForTheFileSystemIsCutToFit) {
    const Answer answer = call("save_desktop_file",
                               {{"bytes", {65}}, {"name", std::string(300, 'n') + ".txt"}, {"category", "text"}});
    ASSERT_TRUE(answer.resolved) << answer;
    const fs::path saved = output_root() / "text" / (std::string(251, 'n') + ".txt");
    EXPECT_EQ(answer.json_value(), saved.string());
    EXPECT_EQ(read_file(saved), "A");
}

TEST_F(SaveDesktopFileTest, NeverWritesThroughALinkAtTheChosenName) {
    // A dangling link reads as free to a metadata check; the save must neither follow it
    // to its target nor replace it, and moves on to the next name.
    const fs::path folder = output_root() / "text";
    fs::create_directories(folder);
    const fs::path target = profile_ / "elsewhere.txt";
    // The link target is never created, so the link dangles.
    fs::create_symlink(target, folder / "n.txt");
    const Answer answer = call("save_desktop_file", {{"bytes", {65}}, {"name", "n.txt"}, {"category", "text"}});
    ASSERT_TRUE(answer.resolved) << answer;
    EXPECT_EQ(answer.json_value(), (folder / "n_002.txt").string());
    EXPECT_EQ(read_file(folder / "n_002.txt"), "A");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(folder / "n.txt"));
}

// Only USERPROFILE changes here while HOME still points at profile_, so the answer shows
// USERPROFILE taking precedence. The answered text carries replacement characters, yet the file is
// written under the real bytes.
TEST_F(SaveDesktopFileTest, ProfilePathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
    const fs::path odd_profile = profile_ / "user\xFF";
    fs::create_directories(odd_profile);
    ScopedEnv profile("USERPROFILE", odd_profile.string());
    const Answer answer = call("save_desktop_file", {{"bytes", {1, 2}}, {"name", "a.txt"}, {"category", "text"}});
    ASSERT_TRUE(answer.resolved) << answer;
    EXPECT_EQ(answer.json_value(), (profile_ / "user\xEF\xBF\xBD/Documents/Tarvo/text/a.txt").string());
    EXPECT_EQ(read_file(odd_profile / "Documents/Tarvo/text/a.txt"), std::string("\x01\x02"));
}

using SaveAsDialogTest = CommandsTest;

// The chosen file is truncated rather than overlaid, the answer is the string SUCCESS, and the
// suggested name reaches the dialog unchanged.
TEST_F(SaveAsDialogTest, WritesTheChosenFileReplacingWhatWasThere) {
    const fs::path chosen = profile_ / "old.txt";
    write_file(chosen, "a much longer old content");
    dialogs_->queue_save(platform::DialogEntry{chosen});
    const Answer answer = call("save_as_dialog", {{"bytes", byte_list("new")}, {"name", "suggested.txt"}});
    ASSERT_TRUE(answer.resolved) << answer;
    EXPECT_EQ(answer.json_value(), "SUCCESS");
    EXPECT_EQ(read_file(chosen), "new");
    EXPECT_EQ(dialogs_->save_requests().at(0).default_name, "suggested.txt");
    EXPECT_FALSE(fs::exists(profile_ / "Documents")) << "the output root plays no part";
    EXPECT_TRUE(env_.state.saved_outputs->lock()->empty());
}

// Names reach the dialog without cleaning, even traversal or drive-style ones, and a cancel
// rejects with CANCEL.
TEST_F(SaveAsDialogTest, SuggestedNameIsOfferedUnchanged) {
    for (const std::string name : {"../a/b:c?.txt", "", "C:\\x\\y.txt", " spaced "}) {
        EXPECT_EQ(call("save_as_dialog", {{"bytes", json::array()}, {"name", name}}).error, "CANCEL");
        EXPECT_EQ(dialogs_->save_requests().back().default_name, name);
    }
    EXPECT_TRUE(tree_of(profile_).empty()) << "a cancelled dialog touches nothing";
}

// Empty content still creates the chosen file, with size zero.
TEST_F(SaveAsDialogTest, EmptyContentLeavesAnEmptyFile) {
    const fs::path chosen = profile_ / "empty.bin";
    dialogs_->queue_save(platform::DialogEntry{chosen});
    EXPECT_TRUE(call("save_as_dialog", {{"bytes", json::array()}, {"name", "x"}}).resolved);
    ASSERT_TRUE(fs::exists(chosen));
    EXPECT_EQ(fs::file_size(chosen), 0U);
}

// A file URL is decoded (%20 becomes a space) before writing; a non-file URL fails with the same
// prefix used when the file cannot be opened.
TEST_F(SaveAsDialogTest, ChosenLocationInUrlForm) {
    const fs::path chosen = profile_ / "from url.txt";
    dialogs_->queue_save(platform::DialogEntry{platform::LocationUrl{"file://" + (profile_ / "from%20url.txt").string()}});
    EXPECT_TRUE(call("save_as_dialog", {{"bytes", byte_list("u")}, {"name", "x"}}).resolved);
    EXPECT_EQ(read_file(chosen), "u");

    dialogs_->queue_save(platform::DialogEntry{platform::LocationUrl{"sftp://host/tmp/x.txt"}});
    EXPECT_EQ(call("save_as_dialog", {{"bytes", byte_list("u")}, {"name", "x"}}).error,
              "Tarvo SAVE V3: Invalid argument (os error 22)");
}

// Each step has its own text: failing to open gives "Tarvo SAVE V3:", failing to write gives
// "Write error:", and failing to flush gives "Save error:", each followed by the OS message and
// number.
TEST_F(SaveAsDialogTest, EachFailingStepHasItsOwnText) {
    fs::create_directories(profile_ / "folder");
    const struct {
        fs::path chosen;
        std::string content;
        std::string error;
    } cases[] = {
        {profile_ / "missing" / "x.txt", "abc", "Tarvo SAVE V3: No such file or directory (os error 2)"},
        {profile_ / "folder", "abc", "Tarvo SAVE V3: Is a directory (os error 21)"},
        {"/dev/full", "abc", "Write error: No space left on device (os error 28)"},
        // Writing succeeds, forcing to disk is refused: the flush is really attempted.
        {"/dev/null", "abc", "Save error: Invalid argument (os error 22)"},
    };
    for (const auto& c : cases) {
        dialogs_->queue_save(platform::DialogEntry{c.chosen});
        EXPECT_EQ(call("save_as_dialog", {{"bytes", byte_list(c.content)}, {"name", "x"}}).error, c.error)
            << c.chosen;
    }
    // A missing parent folder is not created for the chosen path.
    EXPECT_FALSE(fs::exists(profile_ / "missing"));
}

}  // namespace
}  // namespace tarvo::testing
