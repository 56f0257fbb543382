// A password or passphrase held in memory only: its bytes are overwritten before the memory is
// given back, it is never copied by accident (copies are made with `clone`), and it prints nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText();

    [[nodiscard]] SecretText clone() const { return SecretText(view()); }
    [[nodiscard]] bool empty() const { return bytes_.size() <= 1; }
    [[nodiscard]] std::string_view view() const {
        return empty() ? std::string_view() : std::string_view(bytes_.data(), bytes_.size() - 1);
    }
    // NUL-terminated, for libraries that take C strings; "" when empty.
    [[nodiscard]] const char* c_str() const { return empty() ? "" : bytes_.data(); }
    // Wipes the bytes and leaves the secret empty.
    void clear();

private:
    std::vector<char> bytes_;  // the text and a terminating NUL, or nothing
};

// Overwrites a text that held a secret on its way in (a file read, a form field) and empties it.
void wipe_text(std::string& text);

}  // namespace quillmark
