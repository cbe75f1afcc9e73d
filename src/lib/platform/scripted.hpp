#pragma once
// Stand-ins for the platform services: dialogs that give scripted answers (optionally
// held open until released) and an opener that records what it was asked to open.
// Used by the native tests and by the end-to-end test build; no GUI involved.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dialogs.hpp"
#include "platform/opener.hpp"

namespace tarvo::platform {

// A one-shot barrier: a dialog that carries one stays "open" until release() is called.
class DialogHold {
public:
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

class ScriptedFileDialogs final : public FileDialogs {
public:
    using OpenAnswer = std::optional<std::vector<DialogEntry>>;
    using SaveAnswer = std::optional<DialogEntry>;

    // Answers are used in the order they were queued; with none left a dialog is cancelled.
    void queue_open(OpenAnswer answer, std::shared_ptr<DialogHold> hold = nullptr) {
        std::lock_guard lock(mutex_);
        open_answers_.push_back({std::move(answer), std::move(hold)});
    }
    void queue_save(SaveAnswer answer, std::shared_ptr<DialogHold> hold = nullptr) {
        std::lock_guard lock(mutex_);
        save_answers_.push_back({std::move(answer), std::move(hold)});
    }

    std::optional<std::vector<DialogEntry>> pick_files(const OpenFilesRequest& request) override {
        Scripted<OpenAnswer> next;
        {
            std::lock_guard lock(mutex_);
            open_requests_.push_back(request);
            if (!open_answers_.empty()) {
                next = std::move(open_answers_.front());
                open_answers_.pop_front();
            }
        }
        shown_.notify_all();
        if (next.hold) next.hold->wait();
        return std::move(next.answer);
    }

    std::optional<DialogEntry> save_file(const SaveFileRequest& request) override {
        Scripted<SaveAnswer> next;
        {
            std::lock_guard lock(mutex_);
            save_requests_.push_back(request);
            if (!save_answers_.empty()) {
                next = std::move(save_answers_.front());
                save_answers_.pop_front();
            }
        }
        shown_.notify_all();
        if (next.hold) next.hold->wait();
        return std::move(next.answer);
    }

    [[nodiscard]] std::vector<OpenFilesRequest> open_requests() const {
        std::lock_guard lock(mutex_);
        return open_requests_;
    }
    [[nodiscard]] std::vector<SaveFileRequest> save_requests() const {
        std::lock_guard lock(mutex_);
        return save_requests_;
    }
    [[nodiscard]] std::size_t dialogs_shown() const {
        std::lock_guard lock(mutex_);
        return open_requests_.size() + save_requests_.size();
    }

    // Waits until at least `count` dialogs (of either kind) have been shown.
    [[nodiscard]] bool wait_until_shown(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return shown_.wait_for(lock, timeout, [&] {
            return open_requests_.size() + save_requests_.size() >= count;
        });
    }

private:
    template <class Answer>
    struct Scripted {
        Answer answer;
        std::shared_ptr<DialogHold> hold;
    };

    mutable std::mutex mutex_;
    std::condition_variable shown_;
    std::deque<Scripted<OpenAnswer>> open_answers_;
    std::deque<Scripted<SaveAnswer>> save_answers_;
    std::vector<OpenFilesRequest> open_requests_;
    std::vector<SaveFileRequest> save_requests_;
};

class RecordingOpener final : public SystemOpener {
public:
    // Every later request is refused with `error_code` (errno style); 0 accepts again.
    void refuse_with(int error_code) {
        std::lock_guard lock(mutex_);
        refusal_ = error_code;
    }

    std::expected<void, int> open_path(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(path);
        if (refusal_ != 0) return std::unexpected(refusal_);
        return {};
    }

    // Every path it was asked to open, refused ones included, in order.
    [[nodiscard]] std::vector<std::filesystem::path> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> opened_;
    int refusal_ = 0;
};

}  // namespace tarvo::platform
