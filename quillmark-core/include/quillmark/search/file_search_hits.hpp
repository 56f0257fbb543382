// The hits of a Find in Files run, in the order found, held compactly: each file's path once, and
// the shown part of each hit's line and its match text in one shared buffer (a line with several
// hits is held once), so that a hit costs no allocation of its own. A hit's FileSearchHit, with its
// context, is made only when it is asked for; its texts are those of the search, whatever the
// file holds since. Built on the run's worker, then handed over whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/search/matching.hpp"

namespace quillmark {

struct FileSearchHit {
    std::filesystem::path path;
    SearchMatchContext match;
    friend bool operator==(const FileSearchHit&, const FileSearchHit&) = default;
};

class FileSearchHits {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FileSearchHit;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = FileSearchHit;

        Iterator() = default;
        Iterator(const FileSearchHits* hits, std::size_t index) : hits_(hits), index_(index) {}
        [[nodiscard]] FileSearchHit operator*() const { return (*hits_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        const FileSearchHits* hits_ = nullptr;
        std::size_t index_ = 0;
    };

    // How far the hits reached at one moment, to go back to.
    struct Mark {
        std::size_t hits = 0;
        std::size_t files = 0;
        std::size_t text_bytes = 0;
        bool file_open = false;
    };

    [[nodiscard]] std::size_t size() const { return hits_.size(); }
    [[nodiscard]] bool empty() const { return hits_.empty(); }
    [[nodiscard]] FileSearchHit operator[](std::size_t index) const;
    [[nodiscard]] Iterator begin() const { return {this, 0}; }
    [[nodiscard]] Iterator end() const { return {this, hits_.size()}; }

    // The parts of a hit without making it.
    [[nodiscard]] const std::filesystem::path& path(std::size_t index) const { return files_[hits_[index].file]; }
    // Whether the hit is the first of its file.
    [[nodiscard]] bool starts_file(std::size_t index) const {
        return index == 0 || hits_[index].file != hits_[index - 1].file;
    }
    [[nodiscard]] ShownLine shown_line(std::size_t index) const;
    [[nodiscard]] std::string_view match_text(std::size_t index) const;
    [[nodiscard]] std::uint64_t line(std::size_t index) const { return hits_[index].line; }
    [[nodiscard]] std::uint64_t column(std::size_t index) const { return hits_[index].column; }
    [[nodiscard]] std::uint64_t byte_start(std::size_t index) const { return hits_[index].byte_start; }
    [[nodiscard]] std::uint64_t byte_end(std::size_t index) const { return hits_[index].byte_end; }

    // Starts the hits of another file; its first add() takes the path.
    void start_file() { file_open_ = false; }
    // A match of the file, whose views point into the text searched (its line holds its start).
    void add(const std::filesystem::path& path, const MatchPlace& place);
    [[nodiscard]] Mark mark() const { return {hits_.size(), files_.size(), text_.size(), file_open_}; }
    void back_to(const Mark& mark);

private:
    // A match's text is byte_end - byte_start bytes long. A run holds at most 1,000,000 hits, so
    // a file's number and the flag share one word.
    struct Hit {
        std::uint32_t file : 31 = 0;
        std::uint32_t line_cut : 1 = 0;
        std::uint32_t line_bytes = 0;
        std::size_t line_at = 0;   // in text_
        std::size_t match_at = 0;  // in text_
        std::uint64_t byte_start = 0;
        std::uint64_t byte_end = 0;
        std::uint64_t line = 1;
        std::uint64_t column = 1;
    };

    std::vector<std::filesystem::path> files_;
    std::string text_;
    std::vector<Hit> hits_;
    bool file_open_ = false;
};

}  // namespace quillmark
