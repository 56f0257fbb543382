#include "platform/system_open.hpp"

#include <QProcess>

namespace quillmark::app {

std::expected<void, std::string> open_with_default_handler(const std::string& address) {
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({QString::fromStdString(address)});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    if (!opener.startDetached()) return std::unexpected(opener.errorString().toStdString());
    return {};
}

}  // namespace quillmark::app
