// An effect runs its function at once and again whenever a signal or trigger it read on its
// last run changes; what it depends on is found anew on every run. Pending effects run in the
// order they were created, each once per change set; an effect is not re-run by its own
// writes. Destroying the Effect stops it, even from inside its own run. Window thread only.
#pragma once

#include <functional>
#include <memory>

#include "quillmark/reactive/graph.hpp"

namespace quillmark {

class Effect {
public:
    Effect() = default;  // stopped; assign a running effect later
    explicit Effect(std::function<void()> fn);
    Effect(Effect&&) noexcept = default;
    Effect& operator=(Effect&& other) noexcept;
    ~Effect();

    // Stops the effect: it never runs again and forgets what it read.
    void stop();
    [[nodiscard]] bool active() const { return node_ != nullptr; }

private:
    std::unique_ptr<reactive_detail::EffectNode> node_;
};

}  // namespace quillmark
