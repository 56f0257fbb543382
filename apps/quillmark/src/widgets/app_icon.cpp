/*
 * Decodes the embedded PNG into tightly packed RGBA bytes and builds Qt icons from them. Errors
 * travel up as text until app_window_icon, which trades them for a null icon.
 */
#include "widgets/app_icon.hpp"

#include <QImage>
#include <QImageReader>

#include <cstring>

// The resources live in a static library, whose automatic registration the linker may drop.
static void ensure_icon_resources() {
    static const bool registered = [] {
        // The macro cannot be used inside a namespace, which is why the enclosing function stands
        // outside quillmark::app.
        Q_INIT_RESOURCE(quillmark);
        return true;
    }();
    (void)registered;
}

namespace quillmark::app {

std::expected<AppIconImage, std::string> decode_app_icon(int size) {
    if (size != 32 && size != 64) {
        return std::unexpected("unsupported embedded Quillmark icon size: " + std::to_string(size));
    }
    ensure_icon_resources();
    QImageReader reader(QStringLiteral(":/quillmark/quillmark-%1.png").arg(size));
    QImage image = reader.read();
    if (image.isNull()) {
        return std::unexpected("could not decode the " + std::to_string(size) +
                               "px Quillmark icon: " + reader.errorString().toStdString());
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    AppIconImage result{image.width(), image.height(), {}};
    // Rows are copied one by one, so the result has no padding whatever the image's stride. At 32
    // pixels a row is 128 bytes and the whole image 4096.
    const auto row_bytes = static_cast<std::size_t>(image.width()) * 4;
    result.rgba.resize(row_bytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(result.rgba.data() + row_bytes * static_cast<std::size_t>(y), image.constScanLine(y), row_bytes);
    }
    return result;
}

std::expected<QIcon, std::string> app_icon_at(int size) {
    auto decoded = decode_app_icon(size);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->rgba.size() != static_cast<std::size_t>(decoded->width) * decoded->height * 4) {
        return std::unexpected(std::string("the decoded image has the wrong size"));
    }
    // This image only borrows the decoded bytes, which die on return; the copy below gives the
    // icon pixels of its own.
    const QImage image(decoded->rgba.data(), decoded->width, decoded->height, decoded->width * 4,
                       QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

QIcon app_window_icon() { return app_icon_at(64).value_or(QIcon()); }

}  // namespace quillmark::app
