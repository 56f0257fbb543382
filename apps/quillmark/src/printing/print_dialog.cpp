/*
 * Builds the print dialog on the stack, runs it modally and turns its fields into a PrintTarget.
 * The printer list ends with a "PDF file" entry, and whether that entry is chosen decides which
 * fields are enabled and which kind of target comes back.
 */
#include "printing/print_dialog.hpp"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>

namespace quillmark::app {

std::optional<PrintTarget> choose_print_target(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("print_dialog"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    auto* layout = new QFormLayout(&dialog);
    auto* printer = new QComboBox(&dialog);
    printer->setObjectName(QStringLiteral("print_printer"));
    // Both the entry's label and the marker the later comparisons look for, so one string serves
    // all of them.
    const QString pdf_entry = QStringLiteral("PDF file");
    for (const QString& name : QPrinterInfo::availablePrinterNames()) printer->addItem(name);
    printer->addItem(pdf_entry);
    const QString default_printer = QPrinterInfo::defaultPrinterName();
    // Without a default printer the last entry is selected: two printers make a count of 3, and
    // index 2 is the PDF entry.
    printer->setCurrentIndex(default_printer.isEmpty() ? printer->count() - 1 : printer->findText(default_printer));
    auto* file = new QLineEdit(QDir::home().filePath(QStringLiteral("document.pdf")), &dialog);
    file->setObjectName(QStringLiteral("print_pdf_file"));
    auto* copies = new QSpinBox(&dialog);
    copies->setObjectName(QStringLiteral("print_copies"));
    copies->setRange(1, 9999);
    layout->addRow(QStringLiteral("Printer"), printer);
    layout->addRow(QStringLiteral("PDF file"), file);
    layout->addRow(QStringLiteral("Copies"), copies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    buttons->addButton(QStringLiteral("Print"), QDialogButtonBox::AcceptRole);
    layout->addRow(buttons);
    const auto follow_choice = [&] {
        const bool to_file = printer->currentText() == pdf_entry;
        file->setEnabled(to_file);
        // A PDF file is written once.
        copies->setEnabled(!to_file);
        buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    };
    QObject::connect(printer, &QComboBox::currentIndexChanged, &dialog, follow_choice);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The first selection was made before the signal was connected, so the fields are set up once
    // by hand.
    follow_choice();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    PrintTarget target;
    if (printer->currentText() == pdf_entry) {
        const QString path = file->text().trimmed();
        // A blank path gives the caller the same result as a cancel.
        if (path.isEmpty()) return std::nullopt;
        target.pdf_file = std::filesystem::path(path.toStdString());
        // For a PDF the path stands in the printer's place and the count is fixed at 1, whatever
        // the disabled copies field holds.
        target.printer = PrinterChoice{path.toStdString(), 1};
    } else {
        target.printer =
            PrinterChoice{printer->currentText().toStdString(), static_cast<std::uint32_t>(copies->value())};
    }
    return target;
}

}  // namespace quillmark::app
