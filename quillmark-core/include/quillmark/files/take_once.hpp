// A lock-protected cell that hands its value out once. Worker replies travel in one of these so
// that a reply is applied at most once even when the stream hands the same cell over again.
// Safe between threads; the value is moved out by the first `take`.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillmark {

template <class T>
class TakeOnce {
public:
    explicit TakeOnce(T value) : value_(std::move(value)) {}

    // The value the first time, none after.
    [[nodiscard]] std::optional<T> take() {
        std::lock_guard lock(mutex_);
        std::optional<T> out = std::move(value_);
        value_.reset();
        return out;
    }

    // Looks at the value (none once taken) without taking it.
    template <class F>
    decltype(auto) inspect(F&& look) {
        std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(look), std::as_const(value_));
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
};

template <class T>
[[nodiscard]] std::shared_ptr<TakeOnce<T>> make_take_once(T value) {
    return std::make_shared<TakeOnce<T>>(std::move(value));
}

}  // namespace quillmark
