/*
 * Holds secret bytes in one buffer and overwrites them before the memory is released.
 */
#include "quillmark/remote/secret_text.hpp"

#include <string.h>

#include <utility>

namespace quillmark {

SecretText::SecretText(std::string_view text) {
    if (text.empty()) return;
    // Room for the terminator is reserved too, so push_back cannot reallocate and leave an unwiped
    // copy behind.
    bytes_.reserve(text.size() + 1);
    bytes_.assign(text.begin(), text.end());
    bytes_.push_back('\0');
}

// A vector's move hands over its buffer, so no copy of the bytes is left behind.
SecretText::SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SecretText::~SecretText() { clear(); }

void SecretText::clear() {
    // The wipe must precede clear(), which sets the size to zero; explicit_bzero is not optimised
    // away.
    if (!bytes_.empty()) ::explicit_bzero(bytes_.data(), bytes_.size());
    bytes_.clear();
    bytes_.shrink_to_fit();
}

void wipe_text(std::string& text) {
    if (!text.empty()) ::explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace quillmark
