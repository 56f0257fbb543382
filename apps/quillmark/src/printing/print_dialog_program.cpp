// Running the print dialog program: started from an argument list (no shell, no credentials in
// its environment), its one output line read through the event loop so the window keeps painting
// while the dialog is up; user input to the window waits, as under a modal dialog.
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QWidget>

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "printing/print_commands.hpp"
#include "quillmark/base/child_process.hpp"

namespace quillmark::app {

namespace {

// The line is short; anything longer is not the program's answer.
constexpr std::size_t print_dialog_output_limit = 64 * 1024;

PrintDialogOutcome dialog_failed(std::string message) {
    return PrintDialogOutcome{PrintDialogOutcomeKind::error, {}, "the print dialog failed: " + std::move(message)};
}

}  // namespace

PrintDialogOutcome run_print_dialog_program(QWidget* parent, const std::filesystem::path& pdf) {
    ChildCommand command = child_command_without_secrets(
        (QCoreApplication::applicationDirPath() + QStringLiteral("/quillmark-print-dialog")).toStdString());
    if (parent != nullptr && parent->window()->windowHandle() != nullptr) {
        command.arguments = {"--parent-window", std::to_string(parent->window()->winId())};
    }
    command.arguments.push_back(pdf.string());
    auto started = start_child(command, ChildStart{.output = ChildStream::pipe});
    if (!started) return dialog_failed(std::generic_category().message(started.error()));

    std::string output;
    bool too_long = false;
    QEventLoop loop;
    QSocketNotifier readable(started->output.get(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        char block[4096];
        const ssize_t got = ::read(started->output.get(), block, sizeof block);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (got <= 0) {
            readable.setEnabled(false);
            loop.quit();
            return;
        }
        if (output.size() + static_cast<std::size_t>(got) > print_dialog_output_limit) {
            too_long = true;
        } else {
            output.append(block, static_cast<std::size_t>(got));
        }
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // The output ended: the program is ending too.
    const auto status = wait_child_until(started->pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    if (!status) {
        ::kill(started->pid, SIGKILL);
        (void)wait_child_until(started->pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        return dialog_failed("it did not end");
    }
    if (too_long) return dialog_failed("its answer is too long");
    if (const auto outcome = parse_print_dialog_outcome(output)) return *outcome;
    if (WIFEXITED(*status)) return dialog_failed(fmt::format("it ended with status {}", WEXITSTATUS(*status)));
    return dialog_failed(fmt::format("it ended by signal {}", WTERMSIG(*status)));
}

}  // namespace quillmark::app
