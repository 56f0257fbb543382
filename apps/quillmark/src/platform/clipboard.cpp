/*
 * Carries text and named formats between byte strings and QClipboard's MIME data. Reads and writes
 * both turn a format name into MIME types through clipboard_mime_types: a read tries them in
 * order, a write uses the first. Nothing is cached, so a call sees the clipboard as it is at that
 * moment, and absent content is an empty optional rather than an error.
 */
#include "platform/clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "quillmark/clipboard/clipboard_errors.hpp"

namespace quillmark::app {

namespace {

const QString password_manager_hint = QStringLiteral("x-kde-passwordManagerHint");

ClipboardReadError os_error(std::string message) { return {ClipboardReadError::Kind::os_error, std::move(message)}; }

class SystemClipboard final : public Clipboard {
public:
    ClipboardResult<std::optional<std::string>> read_format(std::string_view name) override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr) return std::optional<std::string>();
        for (const QString& type : clipboard_mime_types(name)) {
            if (!data->hasFormat(type)) continue;
            const QByteArray bytes = data->data(type);
            // The first type present decides, even when its data is empty. The size is known only
            // once the bytes are fetched, and exactly clipboard_payload_cap still passes.
            if (static_cast<std::size_t>(bytes.size()) > clipboard_payload_cap)
                return std::unexpected(ClipboardReadError{ClipboardReadError::Kind::too_large, {}});
            return std::optional<std::string>(bytes.toStdString());
        }
        return std::optional<std::string>();
    }

    ClipboardResult<void> write_text_and_format(std::string_view text, std::string_view name,
                                                std::string_view bytes) override {
        // Both parts are required, and the checks come before the clipboard is touched, so a
        // refused write leaves the old content in place.
        if (text.empty() || bytes.empty()) return std::unexpected(os_error("content is empty"));
        if (bytes.size() > clipboard_payload_cap)
            return std::unexpected(ClipboardReadError{ClipboardReadError::Kind::too_large, {}});
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        data->setData(clipboard_mime_types(name).front(),
                      QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // The clipboard takes ownership of the object, hence release().
        QGuiApplication::clipboard()->setMimeData(data.release());
        return {};
    }

    ClipboardResult<std::optional<std::string>> read_text() override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || !data->hasText()) return std::optional<std::string>();
        return std::optional<std::string>(data->text().toStdString());
    }

    ClipboardResult<void> write_text(std::string_view text) override {
        if (text.empty()) return std::unexpected(os_error("content is empty"));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        return {};
    }

    bool holds_secret() override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // data() gives an empty array for an absent type, so unmarked content compares unequal.
        return data != nullptr && data->data(password_manager_hint) == QByteArrayLiteral("secret");
    }
};

}  // namespace

QStringList clipboard_mime_types(std::string_view name) {
    if (name == "Rich Text Format") return {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};
    if (name == "HTML Format") return {QStringLiteral("text/html")};
    // An unlisted name becomes its own type, so the list is never empty and front() in the write
    // is valid.
    return {QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))};
}

std::unique_ptr<Clipboard> make_system_clipboard() { return std::make_unique<SystemClipboard>(); }

}  // namespace quillmark::app
