// Reactive cells of the window thread: `Signal<T>` holds a value that effects read and follow;
// `Trigger` carries no value and only says "something changed". Reading inside an effect
// subscribes that effect; a change re-runs the subscribers (after the batch, if one is open).
// Cells live on the heap so they can move; a moved-from cell must not be used.
#pragma once

#include <cassert>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>

#include "quillmark/reactive/graph.hpp"

namespace quillmark {

template <class T>
class Signal {
public:
    Signal() requires std::default_initializable<T> : cell_(std::make_unique<Cell>(T{})) {}
    explicit Signal(T initial) : cell_(std::make_unique<Cell>(std::move(initial))) {}

    // Copy of the value; subscribes the running effect.
    [[nodiscard]] T get() const {
        return with([](const T& value) { return value; });
    }

    // Calls `fn` with the value in place; subscribes the running effect.
    template <class F>
    decltype(auto) with(F&& fn) const {
        cell().source.track();
        return std::invoke(std::forward<F>(fn), std::as_const(cell().value));
    }

    // The value without subscribing; the reference is valid until the next change.
    [[nodiscard]] const T& peek() const {
        cell().source.assert_owner();
        return cell().value;
    }

    // Stores the value and notifies subscribers, unless it equals the stored one.
    void set(T value) {
        Cell& c = cell();
        c.source.assert_owner();
        if constexpr (std::equality_comparable<T>) {
            if (c.value == value) return;
        }
        c.value = std::move(value);
        c.source.notify();
    }

    // Changes the value in place through `fn(T&)` and always notifies: an in-place change is
    // not compared with the old value (that would need a copy of it).
    template <class F>
    void update(F&& fn) {
        Cell& c = cell();
        c.source.assert_owner();
        std::invoke(std::forward<F>(fn), c.value);
        c.source.notify();
    }

private:
    struct Cell {
        explicit Cell(T v) : value(std::move(v)) {}
        reactive_detail::SourceNode source;
        T value;
    };

    Cell& cell() const {
        assert(cell_ && "use of a moved-from signal");
        return *cell_;
    }

    std::unique_ptr<Cell> cell_;
};

class Trigger {
public:
    Trigger() : source_(std::make_unique<reactive_detail::SourceNode>()) {}

    // Subscribes the running effect.
    void track() const { source().track(); }
    // Re-runs every subscriber.
    void notify() { source().notify(); }

private:
    reactive_detail::SourceNode& source() const {
        assert(source_ && "use of a moved-from trigger");
        return *source_;
    }

    std::unique_ptr<reactive_detail::SourceNode> source_;
};

}  // namespace quillmark
