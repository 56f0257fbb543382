// A whole text held read-only in shared storage: a rope can point its chunks into it
// (`Rope::sharing`) while the text can still be read as one piece, and handing it on never copies.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillmark {

class SharedText {
public:
    SharedText() = default;
    // Implicit: a loaded text is given wherever a string is.
    SharedText(std::string text) : storage_(std::make_shared<const std::string>(std::move(text))) {}

    [[nodiscard]] std::string_view view() const { return storage_ ? std::string_view(*storage_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    [[nodiscard]] std::size_t size() const { return view().size(); }
    [[nodiscard]] bool empty() const { return view().empty(); }
    [[nodiscard]] const std::shared_ptr<const std::string>& storage() const { return storage_; }

    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

private:
    std::shared_ptr<const std::string> storage_;
};

}  // namespace quillmark
