/*
 * Owns one effect node: construction runs the function at once, and stopping, destroying or
 * move-assigning passes the node to dispose, which accepts null.
 */
#include "quillmark/reactive/effect.hpp"

#include <utility>

namespace quillmark {

Effect::Effect(std::function<void()> fn) : node_(std::make_unique<reactive_detail::EffectNode>(std::move(fn))) {
    node_->run();
}

Effect& Effect::operator=(Effect&& other) noexcept {
    if (this != &other) {
        stop();
        node_ = std::move(other.node_);
    }
    return *this;
}

Effect::~Effect() { stop(); }

void Effect::stop() { reactive_detail::EffectNode::dispose(std::move(node_)); }

}  // namespace quillmark
