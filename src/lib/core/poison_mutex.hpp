#pragma once
// A blocking mutex over a value that remembers when a holder left by an exception.
// The mark is never cleared; the holder that finds it set still gets the value and
// decides what the mark means (in this program: a failure, see LargeFileState).

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace tarvo {

template <class T>
class PoisonableMutex {
public:
    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}
    PoisonableMutex(const PoisonableMutex&) = delete;
    PoisonableMutex& operator=(const PoisonableMutex&) = delete;

    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            // Leaving the scope because an exception unwinds it poisons the value.
            if (std::uncaught_exceptions() > exceptions_at_entry_) {
                owner_->poisoned_.store(true, std::memory_order_release);
            }
            owner_->mutex_.unlock();
        }
        [[nodiscard]] bool poisoned() const noexcept { return poisoned_at_entry_; }
        T& operator*() noexcept { return owner_->value_; }
        T* operator->() noexcept { return &owner_->value_; }

    private:
        friend class PoisonableMutex;
        explicit Guard(PoisonableMutex& owner)
            : owner_(&owner), exceptions_at_entry_(std::uncaught_exceptions()) {
            owner_->mutex_.lock();
            poisoned_at_entry_ = owner_->poisoned_.load(std::memory_order_acquire);
        }
        PoisonableMutex* owner_;
        int exceptions_at_entry_;
        bool poisoned_at_entry_ = false;
    };

    [[nodiscard]] Guard lock() { return Guard(*this); }
    [[nodiscard]] bool is_poisoned() const noexcept {
        return poisoned_.load(std::memory_order_acquire);
    }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace tarvo
