// Opening picked inputs, saved outputs and output folders with the system, and the path
// of a saved output.

#include <gtest/gtest.h>

#include <cerrno>
#include <semaphore>
#include <string>
#include <vector>

#include "commands_support.hpp"

namespace tarvo::testing {
namespace {

class OpenTest : public CommandsTest {
protected:
    // A saved output as a finished job leaves it: a file, registered under a token.
    std::string register_output(const fs::path& path) {
        // A token shaped like a job output, built from the process id and a fixed suffix, is
        // registered straight into the map with no job run.
        const std::string token = "desktop_output_" + std::to_string(::getpid()) + "_1700000000000000000";
        (*env_.state.saved_outputs->lock())[token] = path;
        return token;
    }
};

TEST_F(OpenTest, PickedInputOpensAtItsPathUntilItIsGone) {
    const fs::path file = profile_ / "in.txt";
    write_file(file, "in");
    const std::string token = pick({file}).at(0);

    // A successful open answers the JSON string "SUCCESS".
    EXPECT_EQ(call("open_desktop_large_input", {{"token", token}}).value, R"("SUCCESS")");
    fs::remove(file);
    // Once the file is gone, the command fails with the system's text in the "(os error N)" form
    // without calling the opener. The final list of opened paths confirms this.
    EXPECT_EQ(call("open_desktop_large_input", {{"token", token}}).error,
              "DESKTOP_OPEN_FAILED: No such file or directory (os error 2)");
    write_file(file, "back");
    // The same token works again after the file is recreated, since the map holds only the path.
    EXPECT_EQ(call("open_desktop_large_input", {{"token", token}}).value, R"("SUCCESS")");
    EXPECT_EQ(opener_->opened(), (std::vector<fs::path>{file, file})) << "nothing is opened for a gone file";
}

TEST_F(OpenTest, SavedOutputOpensAtItsPathUntilItIsGone) {
    const fs::path folder = profile_ / "encrypted";
    fs::create_directories(folder);
    const fs::path file = folder / "out.txt";
    write_file(file, "out");
    const std::string token = register_output(file);

    EXPECT_EQ(call("open_desktop_saved_output", {{"token", token}}).value, R"("SUCCESS")");
    // Removing the whole folder makes the saved output fail in the same way until both folder and
    // file exist again.
    fs::remove_all(folder);
    EXPECT_EQ(call("open_desktop_saved_output", {{"token", token}}).error,
              "DESKTOP_OPEN_FAILED: No such file or directory (os error 2)");
    fs::create_directories(folder);
    write_file(file, "out");
    EXPECT_EQ(call("open_desktop_saved_output", {{"token", token}}).value, R"("SUCCESS")");
    EXPECT_EQ(opener_->opened(), (std::vector<fs::path>{file, file}));
}

// Tokens are compared whole and case-sensitively, and each map knows only its own tokens. A miss
// in large_inputs gives DESKTOP_LARGE_INPUT_NOT_FOUND, and a miss in saved_outputs gives
// DESKTOP_OUTPUT_NOT_FOUND for both output commands. The altered tokens swap a lowercase prefix
// for capitals, drop the last character, or add a space.
TEST_F(OpenTest, TokensMatchWholeAndOnlyInTheirOwnMap) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    const std::string input = pick({file}).at(0);
    const std::string output = register_output(file);
    const struct {
        std::string command;
        std::string token;
        std::string error;
    } cases[] = {
        {"open_desktop_large_input", "", "DESKTOP_LARGE_INPUT_NOT_FOUND"},
        {"open_desktop_large_input", output, "DESKTOP_LARGE_INPUT_NOT_FOUND"},
        {"open_desktop_large_input", input + " ", "DESKTOP_LARGE_INPUT_NOT_FOUND"},
        {"open_desktop_large_input", "DESKTOP_FILE" + input.substr(12), "DESKTOP_LARGE_INPUT_NOT_FOUND"},
        {"open_desktop_large_input", input.substr(0, input.size() - 1), "DESKTOP_LARGE_INPUT_NOT_FOUND"},
        {"open_desktop_saved_output", "", "DESKTOP_OUTPUT_NOT_FOUND"},
        {"open_desktop_saved_output", input, "DESKTOP_OUTPUT_NOT_FOUND"},
        {"open_desktop_saved_output", " " + output, "DESKTOP_OUTPUT_NOT_FOUND"},
        {"desktop_saved_output_path", "", "DESKTOP_OUTPUT_NOT_FOUND"},
        {"desktop_saved_output_path", input, "DESKTOP_OUTPUT_NOT_FOUND"},
        {"desktop_saved_output_path", "desktop_job_1_2", "DESKTOP_OUTPUT_NOT_FOUND"},
        {"desktop_saved_output_path", "DESKTOP_OUTPUT" + output.substr(14), "DESKTOP_OUTPUT_NOT_FOUND"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.command, {{"token", c.token}}).error, c.error) << c.command << " '" << c.token << "'";
    }
    EXPECT_TRUE(opener_->opened().empty());
}

TEST_F(OpenTest, PoisonedMapFailsItsOwnCommandsOnly) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    const std::string input = pick({file}).at(0);
    const std::string output = register_output(file);

    // A poisoned saved_outputs fails both output commands, even for an unknown token, while
    // opening a picked input still works.
    poison(*env_.state.saved_outputs);
    EXPECT_EQ(call("open_desktop_saved_output", {{"token", output}}).error, "DESKTOP_STATE_LOCK");
    EXPECT_EQ(call("desktop_saved_output_path", {{"token", output}}).error, "DESKTOP_STATE_LOCK");
    EXPECT_EQ(call("desktop_saved_output_path", {{"token", "unknown"}}).error, "DESKTOP_STATE_LOCK");
    EXPECT_TRUE(call("open_desktop_large_input", {{"token", input}}).resolved);

    poison(*env_.state.large_inputs);
    EXPECT_EQ(call("open_desktop_large_input", {{"token", input}}).error, "DESKTOP_STATE_LOCK");
    // Only the one successful input open reached the opener.
    EXPECT_EQ(opener_->opened().size(), 1U);
}

TEST_F(OpenTest, RefusalCarriesTheSystemsText) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    const std::string token = pick({file}).at(0);
    const struct {
        int code;
        std::string error;
    } cases[] = {
        {EACCES, "DESKTOP_OPEN_FAILED: Permission denied (os error 13)"},
        {EOPNOTSUPP, "DESKTOP_OPEN_FAILED: Operation not supported (os error 95)"},
    };
    for (const auto& c : cases) {
        // refuse_with makes the opener fail with the given errno. The answer carries that error's
        // system text and number.
        opener_->refuse_with(c.code);
        EXPECT_EQ(call("open_desktop_large_input", {{"token", token}}).error, c.error);
    }
}

// Only the four exact lowercase names become folders. Any other category, including other letter
// case, an empty string or a path climbing upward, goes to text. The folder is created before it
// is opened.
TEST_F(OpenTest, OutputFolderIsCreatedAndOpenedByTheCategoryRule) {
    const struct {
        std::string category;
        std::string folder;
    } cases[] = {
        {"encrypted", "encrypted"}, {"decrypted", "decrypted"}, {"reports", "reports"},
        {"text", "text"},           {"Encrypted", "text"},      {"ENCRYPTED", "text"},
        {"", "text"},               {"../..", "text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("open_desktop_output_folder", {{"category", c.category}}).value, R"("SUCCESS")");
        EXPECT_EQ(opener_->opened().back(), output_root() / c.folder) << c.category;
        EXPECT_TRUE(fs::is_directory(output_root() / c.folder));
    }
    // The tree shows that the output root is Documents/Tarvo inside the profile and that nothing
    // was made outside it.
    EXPECT_EQ(tree_of(profile_),
              (std::vector<std::string>{"Documents", "Documents/Tarvo", "Documents/Tarvo/decrypted",
                                        "Documents/Tarvo/encrypted", "Documents/Tarvo/reports",
                                        "Documents/Tarvo/text"}));
}

TEST_F(OpenTest, OutputFolderFailures) {
    {
        // With both USERPROFILE and HOME unset inside this block, the output root cannot be found.
        // The command answers DESKTOP_SAVE_UNAVAILABLE and creates nothing.
        ScopedEnv no_profile("USERPROFILE", std::nullopt);
        ScopedEnv no_home("HOME", std::nullopt);
        EXPECT_EQ(call("open_desktop_output_folder", {{"category", "text"}}).error, "DESKTOP_SAVE_UNAVAILABLE");
    }
    EXPECT_TRUE(tree_of(profile_).empty());

    fs::create_directories(output_root());
    // A regular file where the reports folder should be makes creating the folder fail. Only the
    // prefix of the error and its closing ")" are fixed.
    write_file(output_root() / "reports", "a file");
    const Answer blocked = call("open_desktop_output_folder", {{"category", "reports"}});
    EXPECT_TRUE(blocked.error.starts_with("Tarvo DESKTOP DIR: ")) << blocked;
    EXPECT_TRUE(blocked.error.ends_with(")")) << blocked;

    // The folder is created and then the open fails. The folder stays, and the opener saw exactly
    // one path, since the earlier failures never reached it.
    opener_->refuse_with(ENOENT);
    EXPECT_EQ(call("open_desktop_output_folder", {{"category", "text"}}).error,
              "DESKTOP_OPEN_FAILED: No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_directory(output_root() / "text")) << "created folders stay";
    EXPECT_EQ(opener_->opened(), (std::vector<fs::path>{output_root() / "text"}));
}

TEST_F(OpenTest, SavedOutputPathIsAnsweredAsRegistered) {
    const fs::path file = profile_ / "gone.bin";
    // The path is answered from the map without checking that the file exists, and asking twice
    // gives the same answer.
    const std::string token = register_output(file);  // never written, or deleted since
    for (int i = 0; i < 2; ++i) {
        const Answer answer = call("desktop_saved_output_path", {{"token", token}});
        ASSERT_TRUE(answer.resolved) << answer;
        EXPECT_EQ(answer.json_value(), file.string());
    }
    const std::string odd = register_output("/x/caf\xC3\xA9-\xED\xA0\x80-\xFF.bin");
    EXPECT_EQ(call("desktop_saved_output_path", {{"token", odd}}).json_value(),
              "/x/caf\xC3\xA9-\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD.bin")
        << "each ill-formed byte of the surrogate becomes one U+FFFD, the rest stays";
    EXPECT_TRUE(opener_->opened().empty());
}

// Holds every open until released, like a desktop that is slow to answer.
class SlowOpener final : public platform::SystemOpener {
public:
    // Signals that an open has begun, then blocks on the hold. It reports success once released.
    std::expected<void, int> open_path(const std::filesystem::path&) override {
        entered_.release();
        hold_.wait();
        return {};
    }
    // Released once for each open that has entered, so the test can count how many opens are
    // waiting.
    std::binary_semaphore entered_{0};
    platform::DialogHold hold_;
};

TEST_F(OpenTest, ASlowOpenHoldsNoLock) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    const std::string input = pick({file}).at(0);
    const std::string output = register_output(file);
    auto slow = std::make_shared<SlowOpener>();
    env_.opener = slow;

    auto open_input = start("open_desktop_large_input", {{"token", input}});
    auto open_output = start("open_desktop_saved_output", {{"token", output}});
    // Two acquires prove that both opens are inside the opener at the same time.
    ASSERT_TRUE(slow->entered_.try_acquire_for(5s));
    ASSERT_TRUE(slow->entered_.try_acquire_for(5s));

    // A pick inserts into large_inputs while the input open is blocked, so the map lock is
    // released before the opener is called.
    EXPECT_EQ(pick({file}).size(), 1U) << "a pick inserts while both opens wait";
    EXPECT_TRUE(call("desktop_saved_output_path", {{"token", output}}).resolved);
    EXPECT_FALSE(open_input->answered());
    // A single release lets both waiting opens return.
    slow->hold_.release();
    EXPECT_EQ(wait(open_input).value, R"("SUCCESS")");
    EXPECT_EQ(wait(open_output).value, R"("SUCCESS")");
}

}  // namespace
}  // namespace tarvo::testing
