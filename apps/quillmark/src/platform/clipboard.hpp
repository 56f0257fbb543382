// The system clipboard as the clipboard commands expect it: a named format read whole under the
// 8 MiB cap, a text and a named format written together in one transaction, plain text read and
// written, and whether the owner marked the content secret. Named formats map to MIME types here:
// "Rich Text Format" is "text/rtf" (then "application/rtf"), "HTML Format" is "text/html", any
// other name is its own type. Tests replace the backend with a scripted one. Window thread only.
#pragma once

#include <QStringList>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::app {

struct ClipboardReadError {
    enum class Kind : std::uint8_t { os_error, too_large };
    Kind kind = Kind::os_error;
    std::string message;  // for os_error
    friend bool operator==(const ClipboardReadError&, const ClipboardReadError&) = default;
};

template <class T>
using ClipboardResult = std::expected<T, ClipboardReadError>;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // None when the format is absent.
    [[nodiscard]] virtual ClipboardResult<std::optional<std::string>> read_format(std::string_view name) = 0;
    [[nodiscard]] virtual ClipboardResult<void> write_text_and_format(std::string_view text, std::string_view name,
                                                                      std::string_view bytes) = 0;
    // None when the clipboard holds no text.
    [[nodiscard]] virtual ClipboardResult<std::optional<std::string>> read_text() = 0;
    // An empty text is refused ("content is empty").
    [[nodiscard]] virtual ClipboardResult<void> write_text(std::string_view text) = 0;
    // Password managers mark their clips (x-kde-passwordManagerHint "secret"); such clips are private.
    [[nodiscard]] virtual bool holds_secret() = 0;
};

// The MIME types a named format is looked up under, in order.
[[nodiscard]] QStringList clipboard_mime_types(std::string_view name);

// The clipboard of the GUI toolkit (QClipboard / QMimeData).
[[nodiscard]] std::unique_ptr<Clipboard> make_system_clipboard();

}  // namespace quillmark::app
