#include "quillmark/search/file_search_hits.hpp"

namespace quillmark {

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
    return {std::string_view(text_).substr(hit.line_at, hit.line_bytes), hit.line_cut};
}

std::string_view FileSearchHits::match_text(std::size_t index) const {
    const Hit& hit = hits_[index];
    return std::string_view(text_).substr(hit.match_at, hit.match_bytes);
}

void FileSearchHits::add(const std::filesystem::path& path, const MatchPlace& place) {
    if (!file_open_) {
        files_.push_back(path);
        file_open_ = true;
    }
    Hit hit{.file = files_.size() - 1,
            .match_bytes = place.match_text.size(),
            .byte_start = place.byte_start,
            .byte_end = place.byte_end,
            .line = place.line,
            .column = place.column};
    const Hit* previous = hits_.empty() ? nullptr : &hits_.back();
    if (previous != nullptr && previous->file == hit.file && previous->line == hit.line) {
        // Another hit on the same line: the line is held once.
        hit.line_at = previous->line_at;
        hit.line_bytes = previous->line_bytes;
        hit.line_cut = previous->line_cut;
    } else {
        const ShownLine shown = quillmark::shown_line(place.line_text);
        hit.line_at = text_.size();
        hit.line_bytes = shown.text.size();
        hit.line_cut = shown.cut;
        text_ += shown.text;
    }
    // A match within the part of the line held is found there; one past it (or over lines) is
    // held on its own.
    const auto offset = static_cast<std::size_t>(place.match_text.data() - place.line_text.data());
    if (offset + hit.match_bytes <= hit.line_bytes) {
        hit.match_at = hit.line_at + offset;
    } else {
        hit.match_at = text_.size();
        text_ += place.match_text;
    }
    hits_.push_back(hit);
}

void FileSearchHits::back_to(const Mark& mark) {
    hits_.resize(mark.hits);
    files_.resize(mark.files);
    text_.resize(mark.text_bytes);
    file_open_ = mark.file_open;
}

}  // namespace quillmark
