// qm-inspect compare [--unified] LEFT RIGHT: the numbered differences of two files read as the
// program opens documents, one JSON line each, or the unified view. qm-inspect compare-merge
// LEFT RIGHT --to right|left INDEX...: the destination's new text, or the refusal on stderr.
// qm-inspect chars [--encoding NAME] QUERY: the Character Panel's rows, one JSON line each.
// qm-inspect caret-summary FILE CARET [START:END]...: the status bar's caret numbers, or null.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "inspect.hpp"
#include "quillmark/panels/caret_summary.hpp"
#include "quillmark/panels/character_panel.hpp"
#include "quillmark/panels/compare.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/encoding_detection.hpp"

namespace quillmark::inspect {

namespace {

// A file's text as an opened document holds it (detected encoding, LF line breaks).
std::optional<std::string> read_document_text(const std::string& path) {
    // Read without zero-filling first, into the string that UTF-8 without CR becomes the text of
    // without a copy: on large files every extra pass over fresh memory shows.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    // From here on read says whether every step so far has worked; a file that did not open skips
    // the rest and reaches the one error message below.
    bool read = file != nullptr && std::fseek(file, 0, SEEK_END) == 0;
    if (read) {
        // ftell returns -1 on failure, so the sign is tested before the value is turned into an
        // unsigned size.
        const long end = std::ftell(file);
        read = end >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
        const std::size_t size = read ? static_cast<std::size_t>(end) : 0;
        // The room given may exceed the size asked for: the size is what is read.
        bytes.resize_and_overwrite(size, [&](char* data, std::size_t) {
            // The returned count becomes the string's length, so after a short read no unwritten
            // bytes count as text. A short read also clears read, and the whole file is then
            // refused.
            const std::size_t got = read ? std::fread(data, 1, size, file) : 0;
            read = read && got == size;
            return got;
        });
    }
    // Closed before read is tested, so the failure path does not leak the handle.
    if (file != nullptr) std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    auto decoded = decode_owned_bytes_detecting_encoding(std::move(bytes));
    if (!decoded) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), decoded.error().message().c_str());
        return std::nullopt;
    }
    // Moves the text out of the decoded result; a plain return of the member would copy it.
    return std::move(decoded->text);
}

// A file's text for its lines alone: the file mapped where it is plain UTF-8 (no byte-order
// mark, NUL or ESC, which detection settles on as it is; its line breaks split as the normalised
// text's do), else its decoded text. Neither a copy nor fresh pages for a file of that kind.
class LineSource {
public:
    // Tries the mapping first and falls back to read_document_text, which also prints the error
    // when the file cannot be read or decoded. Call it once per object: a second call could
    // replace map_ without unmapping the first mapping.
    bool open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // mmap refuses a length of zero, and only a regular file has a size to rely on here. Empty
        // files, pipes and the like therefore take the reading path.
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            // MAP_POPULATE brings the pages in at once, since the scan below and the line
            // splitting go through the whole file anyway.
            void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapped != MAP_FAILED) map_ = mapped;
        }
        // A mapping outlives its descriptor, so the file can be closed right away.
        if (fd >= 0) ::close(fd);
        if (map_ != nullptr) {
            const std::string_view bytes(static_cast<const char*>(map_), size_);
            std::string normalized;
            // Only the findings of the scan count here; normalized is not looked at again. A
            // single invalid sequence, NUL, ESC or leading byte-order mark sends the file to the
            // decoder instead.
            const Utf8TextScan scan = scan_utf8_text(bytes, normalized);
            if (!bytes.starts_with("\xEF\xBB\xBF") && !scan.first_invalid && !scan.has_nul && !scan.has_escape) {
                text_ = bytes;
                return true;
            }
        }
        // A mapping that did not qualify stays in place until the destructor; text_ simply does
        // not point into it.
        auto decoded = read_document_text(path);
        if (!decoded) return false;
        owned_ = std::move(*decoded);
        // The view is taken after the move into owned_, because it must point at the string's
        // final storage.
        text_ = owned_;
        return true;
    }
    LineSource() = default;
    // A copy would unmap the same pages a second time, and its text_ would still point into the
    // other object's storage.
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;
    ~LineSource() {
        if (map_ != nullptr) ::munmap(map_, size_);
    }
    [[nodiscard]] std::string_view text() const { return text_; }

private:
    // Null means there is nothing to unmap. size_ may be set even so, when mmap failed, so test
    // map_ and not the size.
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string owned_;
    // Points into the mapping or into owned_, so it is valid only while this object lives.
    std::string_view text_;
};

std::string file_name(const std::string& path) {
    return document_display_name(std::nullopt, std::filesystem::path(path), {}, 1);
}

// The left file is read first, and a failure there ends the work before the right one is opened,
// so at most one read error is printed.
std::optional<CompareModel> compare_files(const std::string& left, const std::string& right) {
    auto left_text = read_document_text(left);
    if (!left_text) return std::nullopt;
    auto right_text = read_document_text(right);
    if (!right_text) return std::nullopt;
    return compare_texts(file_name(left), file_name(right), std::move(*left_text), std::move(*right_text));
}

void write_all(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int compare(std::span<const std::string> arguments) {
    bool unified = false;
    std::vector<std::string> paths;
    // "--unified" is recognised in any position; every other argument counts as a path, so a
    // mistyped option makes the number of paths wrong and gives the usage message.
    for (const std::string& argument : arguments) {
        if (argument == "--unified")
            unified = true;
        else
            paths.push_back(argument);
    }
    if (paths.size() != 2) {
        std::fputs("usage: qm-inspect compare [--unified] LEFT RIGHT\n", stderr);
        return 2;
    }
    if (unified) {
        const auto model = compare_files(paths[0], paths[1]);
        if (!model) return 1;
        write_all(unified_compare_text(*model));
        return 0;
    }
    // The differences alone need no owned copies of the lines.
    LineSource left, right;
    // open has already reported the reason on stderr, so only the status is left to return. Both
    // sources must stay alive while their text is being compared.
    if (!left.open(paths[0]) || !right.open(paths[1])) return 1;
    const std::vector<CompareDifference> differences =
        compare_line_views(split_compare_line_views(left.text()), split_compare_line_views(right.text()));
    // The lines are gathered and written in one go, which avoids a write call per difference.
    std::string out;
    for (const CompareDifference& d : differences) {
        // ordered_json prints the keys in the order given here. The number pairs become arrays, so
        // a difference covering 3 to 5 on the left prints "left":[3,5].
        const nlohmann::ordered_json line = {{"index", d.index},
                                             {"kind", difference_kind_text(d.kind)},
                                             {"left", {d.left_start, d.left_end}},
                                             {"right", {d.right_start, d.right_end}}};
        out += line.dump();
        out += '\n';
    }
    write_all(out);
    return 0;
}

int compare_merge(std::span<const std::string> arguments) {
    constexpr const char* usage = "usage: qm-inspect compare-merge LEFT RIGHT --to right|left INDEX...\n";
    std::vector<std::string> paths;
    std::optional<CompareCopyDirection> direction;
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A trailing "--to" with no side after it does not match here. It is then taken as a path
        // or fails as an index.
        if (argument == "--to" && i + 1 < arguments.size()) {
            const std::string& side = arguments[++i];
            if (side == "right")
                direction = CompareCopyDirection::to_right;
            else if (side == "left")
                direction = CompareCopyDirection::to_left;
            else
                break;
        } else if (paths.size() < 2) {
            // The first two plain arguments are the paths even when they look like numbers; later
            // ones are indexes. "a b 0 2 --to left" selects 0 and 2 for copying to the left.
            paths.push_back(argument);
        } else {
            std::size_t index = 0;
            const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), index);
            // from_chars stops at the first character it cannot use, so "3x" parses as 3 with end
            // on the x. Comparing end with the end of the argument refuses it. "-1", an empty
            // argument and a number too large for size_t come back as errors.
            if (error != std::errc() || end != argument.data() + argument.size()) {
                std::fputs(usage, stderr);
                return 2;
            }
            selected.push_back(index);
        }
    }
    // No selected index is a usage error and not a merge that changes nothing.
    if (paths.size() != 2 || !direction || selected.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto model = compare_files(paths[0], paths[1]);
    if (!model) return 1;
    // The destination is the side being written to: copying to the right starts from the right
    // text. It is a reference into model, which must outlive the merge.
    const std::string& destination =
        *direction == CompareCopyDirection::to_right ? model->right_text : model->left_text;
    const auto merged = merge_selected_changes(*model, selected, *direction, destination);
    // The refusal goes to stderr, so stdout holds either the complete merged text or nothing.
    if (!merged) {
        std::fprintf(stderr, "%s\n", merged.error().message().c_str());
        return 1;
    }
    write_all(*merged);
    return 0;
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

int chars(std::span<const std::string> arguments) {
    constexpr const char* usage = "usage: qm-inspect chars [--encoding NAME] QUERY\n";
    TextEncoding encoding = TextEncoding::utf8;
    std::optional<std::string> query;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // As with "--to", an "--encoding" in last place is not an option: it becomes the query if
        // there is none yet, otherwise a usage error.
        if (arguments[i] == "--encoding" && i + 1 < arguments.size()) {
            const auto parsed = parse_text_encoding(arguments[++i]);
            if (!parsed) {
                // The index has already moved on to the value, so this prints the encoding's name
                // and not "--encoding".
                std::fprintf(stderr, "unknown encoding: %s\n", arguments[i].c_str());
                return 2;
            }
            encoding = *parsed;
        } else if (!query) {
            query = arguments[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!query) {
        std::fputs(usage, stderr);
        return 2;
    }
    // dump throws on text that is not UTF-8. As the rows are collected first, a throw leaves
    // stdout without a partial list.
    std::string out;
    for (const CharacterRow& row : search_characters(*query, encoding)) {
        nlohmann::ordered_json forms = nlohmann::ordered_json::array();
        // The position in the array is the CharacterForm value. A form the row does not have is
        // written as null and not left out, so the later ones keep their places.
        for (std::size_t k = 0; k < character_form_count; ++k)
            forms.push_back(optional_json(format_character_representation(row, static_cast<CharacterForm>(k))));
        // A missing byte, code point or name appears as null, so each line has the same keys. The
        // code point is written as a decimal number: U+0041 comes out as 65.
        const nlohmann::ordered_json line = {
            {"byte", row.byte ? nlohmann::ordered_json(*row.byte) : nlohmann::ordered_json(nullptr)},
            {"cp", row.code_point ? nlohmann::ordered_json(static_cast<std::uint32_t>(*row.code_point))
                                  : nlohmann::ordered_json(nullptr)},
            {"label", row.label},
            {"name", optional_json(row.unicode_name)},
            {"html", row.html_name ? nlohmann::ordered_json(*row.html_name) : nlohmann::ordered_json(nullptr)},
            {"forms", forms}};
        out += line.dump();
        out += '\n';
    }
    write_all(out);
    return 0;
}

// Accepts a whole string of decimal digits and nothing else: "12" gives 12, while "", "+1", "-1",
// "12a" and a number beyond size_t give nullopt.
std::optional<std::size_t> parse_offset(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

int caret_summary(std::span<const std::string> arguments) {
    constexpr const char* usage = "usage: qm-inspect caret-summary FILE CARET [START:END]...\n";
    if (arguments.size() < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto caret = parse_offset(arguments[1]);
    std::vector<CaretRange> ranges;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string_view range = arguments[i];
        // For "4:9" the colon is at 1, so the parts are "4" and "9". In "4:9:2" the second part is
        // "9:2", which parse_offset refuses. The order is not checked here: "9:4" is passed on as
        // it stands.
        const std::size_t colon = range.find(':');
        const auto start = colon == std::string_view::npos ? std::nullopt : parse_offset(range.substr(0, colon));
        const auto end = colon == std::string_view::npos ? std::nullopt : parse_offset(range.substr(colon + 1));
        if (!start || !end) {
            std::fputs(usage, stderr);
            return 2;
        }
        ranges.emplace_back(*start, *end);
    }
    // Tested after the ranges, but still before the file is touched, so bad arguments give status
    // 2 even when the file is unreadable.
    if (!caret) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto text = read_document_text(arguments[0]);
    if (!text) return 1;
    const auto summary = normalize_selection_ranges(Rope(*text), *caret, ranges);
    // No summary for this caret and these ranges is a valid answer, printed as null with status 0;
    // status 1 is kept for a file that cannot be read.
    if (!summary) {
        std::puts("null");
        return 0;
    }
    const nlohmann::ordered_json line = {
        {"text_bytes", summary->text_bytes},         {"line_count", summary->line_count},
        {"caret_line", summary->caret_line},         {"caret_column", summary->caret_column},
        {"caret_offset", summary->caret_offset},     {"selection_count", summary->selection_count},
        {"selected_chars", summary->selected_chars}, {"selected_bytes", summary->selected_bytes}};
    std::puts(line.dump().c_str());
    return 0;
}

// Each usage text here repeats the one its handler prints on bad arguments, so a change to the
// arguments has to be made in both places.
const bool registered_chars = register_subcommand("chars", "[--encoding NAME] QUERY", chars);
const bool registered_caret_summary = register_subcommand("caret-summary", "FILE CARET [START:END]...", caret_summary);
const bool registered_compare = register_subcommand("compare", "[--unified] LEFT RIGHT", compare);
const bool registered_compare_merge =
    register_subcommand("compare-merge", "LEFT RIGHT --to right|left INDEX...", compare_merge);

}  // namespace

}  // namespace quillmark::inspect
