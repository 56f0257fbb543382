/*
 * Packs search hits into flat storage: one text buffer, one list of paths, and one small record
 * per hit that refers to both by offset and index. add() appends to all three while a file is
 * searched, back_to() cuts them back together to an earlier mark, and operator[] rebuilds a full
 * result from a record. Offsets in earlier records stay valid because text is appended at the end
 * of the buffer.
 */
#include "quillmark/search/file_search_hits.hpp"

#include "quillmark/search/file_search.hpp"

namespace quillmark {

// Each file holds at least one of the run's hits.
static_assert(file_search_max_results_bound < (std::uint32_t{1} << 31));

FileSearchHit FileSearchHits::operator[](std::size_t index) const {
    const Hit& hit = hits_[index];
    FileSearchHit made{.path = files_[hit.file]};
    append_context(made.match.context, shown_line(index));
    made.match.match_text = std::string(match_text(index));
    made.match.byte_start = hit.byte_start;
    made.match.byte_end = hit.byte_end;
    made.match.line = hit.line;
    made.match.column = hit.column;
    return made;
}

ShownLine FileSearchHits::shown_line(std::size_t index) const {
    const Hit& hit = hits_[index];
    return {std::string_view(text_).substr(hit.line_at, hit.line_bytes), hit.line_cut != 0};
}

std::string_view FileSearchHits::match_text(std::size_t index) const {
    const Hit& hit = hits_[index];
    // The length comes from the hit's byte range in its file: bytes 40 to 45 read five bytes at
    // match_at.
    return std::string_view(text_).substr(hit.match_at, static_cast<std::size_t>(hit.byte_end - hit.byte_start));
}

void FileSearchHits::add(const std::filesystem::path& path, const MatchPlace& place) {
    // The path is stored with the file's first hit, so a file without hits takes no entry. While
    // file_open_ stays set, later hits reuse the last path.
    if (!file_open_) {
        files_.push_back(path);
        file_open_ = true;
    }
    Hit hit{.file = static_cast<std::uint32_t>(files_.size() - 1),
            .byte_start = place.byte_start,
            .byte_end = place.byte_end,
            .line = place.line,
            .column = place.column};
    const Hit* previous = hits_.empty() ? nullptr : &hits_.back();
    // The comparison is with the preceding hit alone, so a line is shared when its hits arrive one
    // after another.
    if (previous != nullptr && previous->file == hit.file && previous->line == hit.line) {
        // Another hit on the same line: the line is held once.
        hit.line_at = previous->line_at;
        hit.line_bytes = previous->line_bytes;
        hit.line_cut = previous->line_cut;
    } else {
        const ShownLine shown = quillmark::shown_line(place.line_text);
        hit.line_at = text_.size();
        hit.line_bytes = static_cast<std::uint32_t>(shown.text.size());
        hit.line_cut = shown.cut ? 1 : 0;
        text_ += shown.text;
    }
    // A match within the part of the line held is found there; one past it (or over lines) is
    // held on its own.
    const auto offset = static_cast<std::size_t>(place.match_text.data() - place.line_text.data());
    // With 200 bytes of the line held, a match at offset 190 of length 20 ends at 210 and gets its
    // own copy.
    if (offset + place.match_text.size() <= hit.line_bytes) {
        hit.match_at = hit.line_at + offset;
    } else {
        hit.match_at = text_.size();
        text_ += place.match_text;
    }
    hits_.push_back(hit);
}

// The mark must come from an earlier state of this object, so that resizing shrinks the lists and
// leaves no record pointing past the text.
void FileSearchHits::back_to(const Mark& mark) {
    hits_.resize(mark.hits);
    files_.resize(mark.files);
    text_.resize(mark.text_bytes);
    file_open_ = mark.file_open;
}

}  // namespace quillmark
