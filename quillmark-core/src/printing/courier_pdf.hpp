// The PDF writer used when no system font can be embedded: the standard Type 1 Courier, WinAnsi
// encoded ("?" for what it lacks), nothing embedded, one uncompressed content stream a page.
// Bytes go to a sink as they are made, so the document is never held whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "quillmark/printing/print_layout.hpp"

namespace quillmark::printing_detail {

// The sink returns false to stop the writing (it keeps its own error).
using PdfSink = std::function<bool(std::string_view bytes)>;

// The WinAnsi byte of a character, or '?'.
[[nodiscard]] char winansi_byte(char32_t c);

// False when the sink refused bytes.
[[nodiscard]] bool write_courier_pdf(const PrintLayout& layout, std::string_view title, const PdfSink& sink);

}  // namespace quillmark::printing_detail
