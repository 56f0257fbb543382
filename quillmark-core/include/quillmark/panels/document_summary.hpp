// The Summary window's snapshot of a document: its file, times and line-ending style, and the
// character, word, line and byte counts of its text and of its selection. The text holds LF line
// breaks only; the CRLF additions give the sizes the text has with its own line endings. Offsets
// are byte offsets into the UTF-8 text. Pure functions except the file-time read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "quillmark/text/text_encoding.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

// One selection region of the editor, in either direction; `remembered_x` when the editor keeps a
// horizontal position for it (a column selection's rows).
struct SummaryRegion {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    bool remembered_x = false;
};

struct SummaryCounts {
    std::uint64_t characters = 0;  // line breaks not counted
    std::uint64_t words = 0;
    std::uint64_t lines = 1;
    std::uint64_t length_bytes = 0;
    std::uint64_t selected_characters = 0;  // line breaks counted, a CR LF as two
    std::uint64_t selected_bytes = 0;
    std::uint64_t ranges = 0;
    friend bool operator==(const SummaryCounts&, const SummaryCounts&) = default;
};

[[nodiscard]] SummaryCounts count_document_summary(const TextSource& text, LineEnding ending,
                                                   std::span<const SummaryRegion> regions);

struct DocumentSummary {
    std::string name;
    std::string location;
    std::string created;
    std::string modified;
    std::string line_endings;
    SummaryCounts counts;
};

// Nanoseconds since 1970 of a file's creation (birth) and last modification; none where the
// system gives none or the metadata cannot be read.
struct FileTimes {
    std::optional<std::int64_t> created;
    std::optional<std::int64_t> modified;
};
[[nodiscard]] FileTimes read_file_times(const std::filesystem::path& path);

// "%Y-%m-%d %H:%M:%S" in local time, or "Unavailable".
[[nodiscard]] std::string summary_time_text(std::optional<std::int64_t> unix_nanoseconds);

// The snapshot of a document with an optional path; the file's metadata is read once.
[[nodiscard]] DocumentSummary summarize_document(const TextSource& text, LineEnding ending,
                                                 const std::optional<std::filesystem::path>& path,
                                                 std::span<const SummaryRegion> regions);

// "Summary — N words, M lines" with thousands separators.
[[nodiscard]] std::string summary_status_text(const SummaryCounts& counts);

}  // namespace quillmark
