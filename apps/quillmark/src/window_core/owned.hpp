// A part of the window that the state holds by handle: made by its own area, which also says how
// it goes (the deleter comes with the handle), so the state needs neither the part's type nor its
// area's header. Moves, never copies; empty until its area makes it.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace quillmark::app {

template <class T>
class Owned {
public:
    Owned() = default;
    // The deleter is made here, where the made type is complete.
    template <class U>
    requires std::derived_from<U, T> Owned(
        std::unique_ptr<U> made)  // NOLINT(google-explicit-constructor): assigned like a unique_ptr
        : part_(made.release()), drop_([](T* part) { delete static_cast<U*>(part); }) {}
    Owned(T* made, std::function<void(T*)> drop) : part_(made), drop_(std::move(drop)) {}
    Owned(Owned&& other) noexcept : part_(std::exchange(other.part_, nullptr)), drop_(std::move(other.drop_)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            part_ = std::exchange(other.part_, nullptr);
            drop_ = std::move(other.drop_);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    void reset() {
        if (T* part = std::exchange(part_, nullptr)) drop_(part);
    }
    [[nodiscard]] T* get() const { return part_; }
    T& operator*() const { return *part_; }
    T* operator->() const { return part_; }
    explicit operator bool() const { return part_ != nullptr; }
    friend bool operator==(const Owned& owned, std::nullptr_t) { return owned.part_ == nullptr; }

private:
    T* part_ = nullptr;
    std::function<void(T*)> drop_;
};

}  // namespace quillmark::app
