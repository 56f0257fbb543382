/*
 * Starts this program's own executable again as a detached process for a document's path and
 * reports the result as a status text. open_in_new_window finds the executable, builds the
 * argument list and hands both to an injected starter.
 */
#include "files/new_window_command.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace quillmark::app {

std::vector<std::string> new_window_arguments(const std::filesystem::path& path) {
    return {"-multiInst", "--", path.string()};
}

ProcessStarter detached_process_starter() {
    return [](const std::string& program, const std::vector<std::string>& arguments) -> std::optional<std::string> {
        QStringList list;
        for (const std::string& argument : arguments) list << QString::fromStdString(argument);
        QProcess process;
        process.setProgram(QString::fromStdString(program));
        process.setArguments(list);
        // The null device keeps the child from sharing this process's standard input, and the
        // detached start leaves it running after the local QProcess is destroyed.
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached()) return process.errorString().toStdString();
        return std::nullopt;
    };
}

void open_in_new_window(WindowAccess window, const std::optional<std::filesystem::path>& path,
                        const ProcessStarter& start) {
    if (!path) return;
    const QString executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty()) {
        set_status_text(window.cells, "Could not open a new window: the program's own path is unknown");
        refocus_active_editor(window.focus);
        return;
    }
    // The starter answers with the error text on failure and nullopt on success, so a filled
    // optional here means the process did not start.
    const auto failed = start(executable.toStdString(), new_window_arguments(*path));
    set_status_text(window.cells, failed ? "Could not open a new window: " + *failed
                                         : std::string("Opened document in a new Quillmark window"));
    refocus_active_editor(window.focus);
}

}  // namespace quillmark::app
