#include "platform/system_open.hpp"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace quillmark::app {

std::expected<void, std::string> open_with_default_application(const std::filesystem::path& path) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    if (!QDesktopServices::openUrl(url)) return std::unexpected("no application could open " + path.string());
    return {};
}

}  // namespace quillmark::app
