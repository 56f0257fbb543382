// quillmark-print-dialog [--parent-window WID] PDF
//
// Shows the system print dialog ("Print": a printer and 1 to 9999 copies, no page ranges, no
// selection) for an already rendered PDF, hands the file over and prints one line:
// {"outcome":"sent","printer":NAME,"copies":N} or {"outcome":"cancelled"} (status 0), or
// {"outcome":"error","message":TEXT} (status 1). A spooler printer gets one `lp` per copy; the
// dialog's PDF file target stands in for a PDF printer: the file is copied to the chosen path,
// which is reported as the printer. A PDF that is not a regular file is refused before anything
// is shown.
#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QWindow>

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "quillmark/printing/print_job.hpp"

namespace {

using namespace quillmark;

int report(const PrintDialogOutcome& outcome) {
    const std::string line = print_dialog_outcome_line(outcome) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
    return written && outcome.kind != PrintDialogOutcomeKind::error ? 0 : 1;
}

PrintDialogOutcome error_outcome(std::string message) {
    return PrintDialogOutcome{PrintDialogOutcomeKind::error, {}, std::move(message)};
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<WId> parent_window;
    std::string pdf;
    int index = 1;
    if (argc == 4 && std::string_view(argv[1]) == "--parent-window") {
        const std::string_view text = argv[2];
        unsigned long long id = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        // A window that cannot be named only loses the dialog its owner.
        if (error == std::errc() && end == text.data() + text.size() && id != 0) parent_window = static_cast<WId>(id);
        index = 3;
    }
    if (argc != index + 1) {
        std::fputs("usage: quillmark-print-dialog [--parent-window WID] PDF\n", stderr);
        return 2;
    }
    pdf = argv[index];
    struct stat info {};
    if (pdf.empty() || ::stat(pdf.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return report(error_outcome("the print document does not exist: " + pdf));
    }

    QApplication application(argc, argv);
    QPrinter printer;
    // The dialog's PDF file target suggests "document.pdf".
    printer.setDocName(QStringLiteral("document"));
    printer.setCopyCount(1);
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    for (QSpinBox* copies : dialog.findChildren<QSpinBox*>(QStringLiteral("copies"))) copies->setRange(1, 9999);
    if (parent_window) {
        dialog.winId();
        if (QWindow* owner = QWindow::fromWinId(*parent_window); owner != nullptr && dialog.windowHandle() != nullptr)
            dialog.windowHandle()->setTransientParent(owner);
    }
    if (dialog.exec() != QDialog::Accepted) return report(PrintDialogOutcome{});

    PrintTarget target;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString file = printer.outputFileName();
        if (file.isEmpty()) return report(error_outcome("no PDF file was chosen"));
        target.pdf_file = std::filesystem::path(file.toStdString());
    } else {
        const int copies = printer.copyCount();
        target.printer =
            PrinterChoice{printer.printerName().toStdString(), static_cast<std::uint32_t>(copies < 1 ? 1 : copies)};
    }
    return report(hand_off_print_job(pdf, target, launch_print_copy));
}
