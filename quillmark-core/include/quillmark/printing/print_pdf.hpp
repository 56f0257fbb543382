// A document's text as a paginated PDF: the layout of print_layout drawn with the first monospace
// system font that can be read and parsed (embedded as a subset through cairo), else with the
// standard Courier (not embedded, WinAnsi). The output is replaced atomically; on any failure an
// existing file at the path is left as it was and no temporary file remains. Runs on the calling
// thread; nothing persists between calls.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/print_preferences.hpp"
#include "quillmark/printing/print_layout.hpp"

namespace quillmark {

inline constexpr std::string_view builtin_courier_name = "built-in Courier";
inline constexpr std::string_view no_monospace_font_warning =
    "No system monospace font was available; some Unicode characters may not print.";
// Font files larger than this are skipped, like files that do not parse.
inline constexpr std::size_t print_font_file_limit = 64U * 1024U * 1024U;

struct PrintRenderSummary {
    std::string font_name;  // the font file's name, or builtin_courier_name
    std::size_t pages = 0;
    std::vector<std::string> warnings;  // shown by neither caller today
};

// What a rendering reads from outside besides the document: the clock, WINDIR and the fixed font
// paths. Tests and qm-inspect replace them.
struct PrintRenderEnvironment {
    std::optional<LocalTime> now;       // none reads the local clock once
    std::optional<std::string> windir;  // the WINDIR variable's value, if set
    std::vector<std::filesystem::path> fixed_font_paths;
};

[[nodiscard]] std::vector<std::filesystem::path> default_print_font_paths();
// The environment of a real rendering: the clock, WINDIR as set, the five fixed paths.
[[nodiscard]] PrintRenderEnvironment system_print_render_environment();

// The candidates in the order they are tried: with an absolute WINDIR, its Fonts folder's
// consola.ttf, lucon.ttf and cour.ttf; then the fixed paths.
[[nodiscard]] std::vector<std::filesystem::path> print_font_candidates(const PrintRenderEnvironment& environment);

// The bytes of a font candidate, when it is a regular file of at most print_font_file_limit bytes
// that can be read; opened without blocking, so a FIFO or device is skipped, never waited on.
[[nodiscard]] std::optional<std::string> read_print_font_file(const std::filesystem::path& path);

// Returns the summary, or "could not create|write|finish {path}: {error}".
[[nodiscard]] std::expected<PrintRenderSummary, std::string> render_document_pdf(
    const std::filesystem::path& output, const PrintDocumentSource& source, const PrintPreferences& preferences,
    const PrintRenderEnvironment& environment);
[[nodiscard]] std::expected<PrintRenderSummary, std::string> render_document_pdf(const std::filesystem::path& output,
                                                                                 const PrintDocumentSource& source,
                                                                                 const PrintPreferences& preferences);

}  // namespace quillmark
