/*
 * Resolves an opener program to an executable and starts it detached with the address as an
 * argument, turning both ways this can fail into a message.
 */
#include "platform/system_open.hpp"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quillmark::app {

std::expected<void, std::string> open_with_default_handler(const std::string& address) {
    return open_with_opener("xdg-open", address);
}

std::expected<void, std::string> open_with_opener(const std::string& opener, const std::string& address) {
    const QString name = QString::fromStdString(opener);
    // A name with a slash is taken as a path and not searched for; if it isn't executable, it ends
    // in the same error as a failed lookup.
    const QString program = name.contains(QLatin1Char('/')) ? (QFileInfo(name).isExecutable() ? name : QString())
                                                            : QStandardPaths::findExecutable(name);
    // Without an opener there is no default application at all; the launcher's own "execv" text says less.
    if (program.isEmpty()) return std::unexpected("no default application is available (" + opener + " was not found)");
    QProcess process;
    process.setProgram(program);
    process.setArguments({QString::fromStdString(address)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means that the opener was started; its exit code is not seen here.
    if (!process.startDetached()) return std::unexpected(opener + " could not be started");
    return {};
}

}  // namespace quillmark::app
