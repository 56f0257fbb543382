// Our own "Print" dialog (the platform's is not used): a printer of the spooler, or a PDF file in
// place of a PDF printer, and the number of copies (1 to 9999). No page ranges, no selection.
#pragma once

#include <optional>

#include "printing/print_commands.hpp"

class QWidget;

namespace quillmark::app {

// Shows the dialog modally; none when it was cancelled.
[[nodiscard]] std::optional<PrintTarget> choose_print_target(QWidget* parent);

}  // namespace quillmark::app
