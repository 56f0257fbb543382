/*
 * Plans the edits that add or remove comment markers for a selection and returns them with the
 * shifted selection and a status text, leaving the source unchanged. comment_tokens_for supplies
 * the markers of a language and plan_comment_command uses them. The line commands collect distinct
 * lines and edit each through line_edits; the block commands build at most one Item per region,
 * sort the items, refuse overlaps and then emit them. Edit offsets are byte offsets into the text
 * before the change, in ascending order.
 */
#include "quillmark/editing/comment_commands.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>

namespace quillmark {

namespace {

constexpr std::string_view no_tokens_text = "the active language does not define comments for this command";

// One set of markers and the languages that share it. An initializer_list does not own its
// elements; here the backing array lives as long as the static rows because they are
// brace-initialised in place, so a row filled at run time from a local list would be left
// dangling.
struct TokenRow {
    std::optional<std::string_view> line;
    std::optional<std::pair<std::string_view, std::string_view>> block;
    std::initializer_list<LanguageId> languages;
};

using L = LanguageId;
using Pair = std::pair<std::string_view, std::string_view>;

// The first row that names a language wins, so a language belongs in one row. A new row means
// raising 23 in both places; a count set too high compiles and leaves empty rows at the end.
const std::array<TokenRow, 23>& token_table() {
    static const std::array<TokenRow, 23> rows{{
        {"//",
         Pair{"/*", "*/"},
         {L::c, L::c_sharp, L::cpp, L::d, L::dart, L::go, L::java, L::rust, L::json5, L::kotlin, L::objective_c, L::php,
          L::scala, L::java_script, L::swift, L::type_script, L::tsx, L::verilog}},
        {"//", Pair{"{", "}"}, {L::pascal}},
        {"--", Pair{"/*", "*/"}, {L::sql, L::vhdl}},
        {"--", std::nullopt, {L::ada}},
        {"--", Pair{"--[[", "]]"}, {L::lua}},
        {"--", Pair{"{-", "-}"}, {L::haskell}},
        {"#",
         std::nullopt,
         {L::bash, L::c_make, L::dockerfile, L::elixir, L::gdscript, L::makefile, L::perl, L::properties, L::toml,
          L::python, L::r, L::raku, L::ruby, L::tcl, L::yaml}},
        {"#", Pair{"#=", "=#"}, {L::julia}},
        {"#", Pair{"#[", "]#"}, {L::nim}},
        {"#", Pair{"<#", "#>"}, {L::power_shell}},
        {";", std::nullopt, {L::assembly, L::common_lisp, L::ini, L::scheme}},
        {";", Pair{"#CS", "#CE"}, {L::auto_it}},
        {"REM ", std::nullopt, {L::batch}},
        {"*>", std::nullopt, {L::cobol}},
        {"!", std::nullopt, {L::fortran}},
        {"%", std::nullopt, {L::erlang, L::latex, L::post_script}},
        {"%", Pair{"%{", "%}"}, {L::matlab}},
        {"\\", Pair{"(", ")"}, {L::forth}},
        {"'", std::nullopt, {L::visual_basic}},
        {std::nullopt, Pair{"/*", "*/"}, {L::css, L::sas}},
        {std::nullopt, Pair{"(*", "*)"}, {L::ocaml}},
        {std::nullopt, Pair{"<!--", "-->"}, {L::html, L::markdown, L::xml}},
        {std::nullopt, std::nullopt, {L::plain_text, L::diff, L::json}},
    }};
    return rows;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Tries an exact match, then one that ignores ASCII case, so "rem " is accepted for "REM " and
// "#cs" for "#CS". A token with non-ASCII bytes has to match byte for byte.
bool token_equals(std::string_view candidate, std::string_view token) {
    if (candidate == token) return true;
    if (!is_ascii(token) || candidate.size() != token.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (lower_ascii(candidate[i]) != lower_ascii(token[i])) return false;
    }
    return true;
}

// Length of the removal span of a token at the start of body (token plus one space), or none.
std::optional<std::size_t> match_at_start(std::string_view body, std::string_view token) {
    if (token.empty() || body.size() < token.size() || !token_equals(body.substr(0, token.size()), token)) {
        return std::nullopt;
    }
    // One space after the token is taken too, the counterpart of the space line_edits inserts:
    // with "//", "// x" gives 3 and "//x" gives 2. Further spaces stay as part of the text.
    return token.size() + (body.size() > token.size() && body[token.size()] == ' ' ? 1 : 0);
}

std::optional<std::size_t> match_at_end(std::string_view body, std::string_view token) {
    if (token.empty() || body.size() < token.size() || !token_equals(body.substr(body.size() - token.size()), token)) {
        return std::nullopt;
    }
    return token.size() + (body.size() > token.size() && body[body.size() - token.size() - 1] == ' ' ? 1 : 0);
}

struct Line {
    std::size_t start = 0;
    std::size_t end = 0;         // before its line feed
    std::size_t body_start = 0;  // first non-blank, or end when blank
    [[nodiscard]] bool blank() const { return body_start == end; }
};

Line line_at(std::string_view text, std::size_t start) {
    Line line;
    line.start = start;
    const std::size_t lf = text.find('\n', start);
    line.end = lf == std::string_view::npos ? text.size() : lf;
    line.body_start = start;
    while (line.body_start < line.end && (text[line.body_start] == ' ' || text[line.body_start] == '\t')) {
        ++line.body_start;
    }
    return line;
}

// Line starts of the text, found once per command so that every line lookup is a binary search.
class LineIndex {
public:
    explicit LineIndex(std::string_view text) {
        starts_.push_back(0);
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
            starts_.push_back(at + 1);
        }
    }
    [[nodiscard]] std::size_t line_of(std::size_t offset) const {
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    }
    [[nodiscard]] std::size_t line_start(std::size_t line) const { return starts_[line]; }

private:
    std::vector<std::size_t> starts_;
};

// The 0-based lines a region covers: a non-empty region ending at a line start leaves that line.
std::pair<std::size_t, std::size_t> region_lines(const LineIndex& source, const SelectionRegion& region) {
    const std::size_t first = source.line_of(region.lower());
    std::size_t last = source.line_of(region.upper());
    if (!region.empty() && last > first && region.upper() == source.line_start(last)) --last;
    return {first, last};
}

enum class LineMode : std::uint8_t { toggle, comment, uncomment };

// The edits of one line, ascending.
void line_edits(std::string_view text, const Line& line, LineMode mode, const CommentTokens& tokens,
                std::vector<TextEdit>& edits) {
    if (line.blank()) return;
    const std::string_view body = text.substr(line.body_start, line.end - line.body_start);
    // Line markers take precedence; the block pair serves languages without them. One of the two
    // must be set, which plan_comment_command ensures by returning early when both are missing.
    if (tokens.line) {
        const auto removal = match_at_start(body, *tokens.line);
        // "  // x" has body_start 2 and a removal of 3, so bytes 2 to 5 go and the indentation
        // stays. Under toggle each line is judged by itself, so a mixed selection is flipped line
        // by line, not brought to one state.
        if (removal && mode != LineMode::comment) {
            edits.push_back({line.body_start, line.body_start + *removal, {}});
        } else if (mode == LineMode::comment || (mode == LineMode::toggle && !removal)) {
            edits.push_back({line.body_start, line.body_start, *tokens.line + " "});
        }
        return;
    }
    const auto& [open, close] = *tokens.block;
    const auto open_removal = match_at_start(body, open);
    const auto close_removal = match_at_end(body, close);
    const bool wrapped = open_removal && close_removal && *open_removal + *close_removal <= body.size();
    if (wrapped && mode != LineMode::comment) {
        edits.push_back({line.body_start, line.body_start + *open_removal, {}});
        edits.push_back({line.end - *close_removal, line.end, {}});
    } else if (mode == LineMode::comment || (mode == LineMode::toggle && !wrapped)) {
        edits.push_back({line.body_start, line.body_start, open + " "});
        edits.push_back({line.end, line.end, " " + close});
    }
}

// A planned replacement of the old bytes from start to end. anchor and caret allow for this item's
// own change; plan_comment_command later adds the growth of the items before it.
struct Item {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    std::size_t anchor = 0;  // the region afterwards, as if this item were the only edit
    std::size_t caret = 0;
    std::size_t lines = 0;
};

// The line treatment of one region's own lines as one item over those whole lines.
std::optional<Item> line_item(const LineIndex& source, std::string_view text, const SelectionRegion& region,
                              LineMode mode, const CommentTokens& tokens) {
    const auto [first, last] = region_lines(source, region);
    std::vector<TextEdit> edits;
    const std::size_t start = source.line_start(first);
    std::size_t end = start;
    for (std::size_t index = first; index <= last; ++index) {
        const Line line = line_at(text, source.line_start(index));
        line_edits(text, line, mode, tokens, edits);
        end = line.end;
    }
    // Nothing to change, such as blank lines or no marker to remove. The region then has no item
    // and is mapped through the edits of the others at the end.
    if (edits.empty()) return std::nullopt;
    for (TextEdit& edit : edits) {
        edit.start -= start;
        edit.end -= start;
    }
    Item item;
    item.start = start;
    item.end = end;
    item.text = apply_text_edits(text.substr(start, end - start), edits);
    // A region that ends at the start of the next line hands in an offset one past the item's end,
    // because region_lines dropped that line.
    const auto carry = [&](std::size_t offset) { return start + map_offset_through(edits, offset - start); };
    item.anchor = carry(region.anchor);
    item.caret = carry(region.caret);
    item.lines = last - first + 1;
    return item;
}

std::size_t line_feeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::string_view comment_command_label(CommentCommandKind kind) {
    switch (kind) {
        case CommentCommandKind::toggle_line:
            return "Toggle Single Line Comment";
        case CommentCommandKind::line_comment:
            return "Single Line Comment";
        case CommentCommandKind::line_uncomment:
            return "Single Line Uncomment";
        case CommentCommandKind::block_comment:
            return "Block Comment";
        case CommentCommandKind::block_uncomment:
            return "Block Uncomment";
    }
    return {};
}

// Empty tokens are a normal result: for a null user language or one without comments, for a
// language in no row, and for rows without markers such as plain text. plan_comment_command turns
// them into an error.
CommentTokens comment_tokens_for(LanguageId language, const UserLanguage* user_language) {
    CommentTokens tokens;
    if (language == LanguageId::user_defined) {
        if (user_language == nullptr) return tokens;
        if (!user_language->line_comments.empty()) tokens.line = user_language->line_comments.front();
        if (!user_language->block_comments.empty()) {
            tokens.block =
                std::pair{user_language->block_comments.front().open, user_language->block_comments.front().close};
        }
        return tokens;
    }
    for (const TokenRow& row : token_table()) {
        if (std::find(row.languages.begin(), row.languages.end(), language) == row.languages.end()) continue;
        if (row.line) tokens.line = std::string(*row.line);
        if (row.block) tokens.block = std::pair{std::string(row.block->first), std::string(row.block->second)};
        break;
    }
    return tokens;
}

std::vector<BlockCommentSpan> find_block_comments(std::string_view text, std::string_view open,
                                                  std::string_view close) {
    std::vector<BlockCommentSpan> comments;
    // An empty marker would be found at every position and keep the loops below from moving on.
    if (open.empty() || close.empty()) return comments;
    std::size_t at = 0;
    // Equal markers cannot nest, so occurrences are paired first with second, third with fourth;
    // an odd one at the end is dropped.
    if (open == close) {
        while (true) {
            const std::size_t first = text.find(open, at);
            if (first == std::string_view::npos) break;
            const std::size_t second = text.find(close, first + open.size());
            if (second == std::string_view::npos) break;
            comments.push_back({first, second + close.size()});
            at = second + close.size();
        }
        return comments;
    }
    std::vector<std::size_t> opened;
    std::size_t next_open = text.find(open, at);
    std::size_t next_close = text.find(close, at);
    while (next_close != std::string_view::npos || next_open != std::string_view::npos) {
        // Whichever marker comes first is handled next. An opening goes on the stack; a close
        // pairs with the latest opening, or is skipped when none waits. Openings left on the stack
        // at the end yield no span.
        if (next_open != std::string_view::npos && (next_close == std::string_view::npos || next_open < next_close)) {
            opened.push_back(next_open);
            at = next_open + open.size();
        } else {
            if (!opened.empty()) {
                comments.push_back({opened.back(), next_close + close.size()});
                opened.pop_back();
            }
            at = next_close + close.size();
        }
        if (next_open != std::string_view::npos && next_open < at) next_open = text.find(open, at);
        if (next_close != std::string_view::npos && next_close < at) next_close = text.find(close, at);
    }
    return comments;
}

EditResult plan_comment_command(const TextSource& source, const Selection& selection, CommentCommandKind kind,
                                const CommentTokens& tokens) {
    if (selection.regions.empty()) return std::unexpected("No active selection");
    // The size test runs first, so is_char_boundary is asked about offsets within the source. One
    // bad region fails the whole command before any text is sliced.
    for (const SelectionRegion& region : selection.regions) {
        if (region.upper() > source.size() || !is_char_boundary(source, region.anchor) ||
            !is_char_boundary(source, region.caret)) {
            return std::unexpected("selection is outside the document or splits a UTF-8 character");
        }
    }
    if (!tokens.line && !tokens.block) return std::unexpected(std::string(no_tokens_text));
    const std::string text = source.to_string();
    const LineIndex line_index(text);
    const std::string label(comment_command_label(kind));
    EditOutcome outcome;
    outcome.selection = selection;
    std::size_t counted_lines = 0;

    if (kind == CommentCommandKind::toggle_line || kind == CommentCommandKind::line_comment ||
        kind == CommentCommandKind::line_uncomment) {
        const LineMode mode = kind == CommentCommandKind::toggle_line    ? LineMode::toggle
                              : kind == CommentCommandKind::line_comment ? LineMode::comment
                                                                         : LineMode::uncomment;
        // The set serves twice: a line touched by several regions is edited once instead of
        // getting conflicting edits, and walking it in ascending order yields ascending edits.
        std::set<std::size_t> lines;
        for (const SelectionRegion& region : selection.regions) {
            const auto [first, last] = region_lines(line_index, region);
            for (std::size_t line = first; line <= last; ++line) lines.insert(line);
        }
        for (const std::size_t line : lines)
            line_edits(text, line_at(text, line_index.line_start(line)), mode, tokens, outcome.edits);
        counted_lines = lines.size();
        for (SelectionRegion& region : outcome.selection.regions) {
            region.anchor = map_offset_through(outcome.edits, region.anchor);
            region.caret = map_offset_through(outcome.edits, region.caret);
        }
    } else {
        std::vector<BlockCommentSpan> comments;
        // A pair with an empty marker counts as no pair, so the block commands fall back to line
        // comments.
        const bool has_block = tokens.block && !tokens.block->first.empty() && !tokens.block->second.empty();
        if (kind == CommentCommandKind::block_uncomment && has_block) {
            // One scan for the whole command, however many regions ask.
            comments = find_block_comments(text, tokens.block->first, tokens.block->second);
        }
        std::vector<std::pair<std::size_t, Item>> items;  // region index, item
        for (std::size_t index = 0; index < selection.regions.size(); ++index) {
            const SelectionRegion& region = selection.regions[index];
            std::optional<Item> item;
            if (kind == CommentCommandKind::block_comment) {
                if (!has_block) {
                    if (tokens.line) item = line_item(line_index, text, region, LineMode::comment, tokens);
                } else {
                    const auto& [open, close] = *tokens.block;
                    std::size_t start = region.lower();
                    std::size_t end = region.upper();
                    if (region.empty()) {
                        const Line line = line_at(text, line_index.line_start(line_index.line_of(region.caret)));
                        start = line.blank() ? line.end : line.body_start;
                        end = line.end;
                    }
                    const std::string_view inner = std::string_view(text).substr(start, end - start);
                    Item made;
                    made.start = start;
                    made.end = end;
                    made.text = open + " " + std::string(inner) + " " + close;
                    const std::size_t shift = open.size() + 1;
                    if (region.empty()) {
                        made.anchor = start + shift;
                        made.caret = end + shift;
                    } else {
                        made.anchor = region.anchor + shift;
                        made.caret = region.caret + shift;
                    }
                    made.lines = line_feeds(inner) + 1;
                    item = std::move(made);
                }
            } else {
                const BlockCommentSpan* chosen = nullptr;
                if (has_block) {
                    // The shortest comment around the region wins, which is the innermost when
                    // they nest. Standing exactly on a border counts as inside.
                    for (const BlockCommentSpan& comment : comments) {
                        if (comment.start <= region.lower() && comment.end >= region.upper() &&
                            (chosen == nullptr || comment.end - comment.start < chosen->end - chosen->start)) {
                            chosen = &comment;
                        }
                    }
                    if (chosen == nullptr) {
                        // With none around it, the region may itself contain comments. The first
                        // to close is taken and the others are left.
                        for (const BlockCommentSpan& comment : comments) {
                            if (comment.start >= region.lower() && comment.end <= region.upper()) {
                                chosen = &comment;
                                break;
                            }
                        }
                    }
                }
                if (chosen != nullptr) {
                    const auto& [open, close] = *tokens.block;
                    std::size_t inner_start = chosen->start + open.size();
                    std::size_t inner_end = chosen->end - close.size();
                    if (inner_start < inner_end && text[inner_start] == ' ') ++inner_start;
                    if (inner_end > inner_start && text[inner_end - 1] == ' ') --inner_end;
                    Item made;
                    made.start = chosen->start;
                    made.end = chosen->end;
                    made.text = text.substr(inner_start, inner_end - inner_start);
                    if (region.empty()) {
                        const std::size_t kept = std::clamp(region.caret, inner_start, inner_end) - inner_start;
                        made.anchor = made.caret = chosen->start + kept;
                    } else if (region.backward()) {
                        made.anchor = chosen->start + made.text.size();
                        made.caret = chosen->start;
                    } else {
                        made.anchor = chosen->start;
                        made.caret = chosen->start + made.text.size();
                    }
                    made.lines =
                        line_feeds(std::string_view(text).substr(chosen->start, chosen->end - chosen->start)) + 1;
                    item = std::move(made);
                } else if (tokens.line) {
                    // Without a block comment at the region, its lines lose their line markers
                    // instead, so a caret in "// x" is uncommented too.
                    item = line_item(line_index, text, region, LineMode::uncomment, tokens);
                }
            }
            if (item) items.emplace_back(index, std::move(*item));
        }
        // The regions may come in any order, but the overlap test compares neighbours and delta
        // sums up what lies before, so both need ascending starts.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
        for (std::size_t i = 1; i < items.size(); ++i) {
            const Item& previous = items[i - 1].second;
            const Item& current = items[i].second;
            // The second condition catches equal zero-length items, such as two carets on one
            // blank line, which the first lets through because start is not less than end. Items
            // that merely touch are allowed.
            if (current.start < previous.end || (current.start == previous.start && current.end == previous.end)) {
                return std::unexpected("comment operations cannot resolve overlapping selections");
            }
        }
        std::vector<bool> has_item(selection.regions.size(), false);
        std::ptrdiff_t delta = 0;
        for (auto& [index, item] : items) {
            const auto shift = [delta](std::size_t offset) {
                return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
            };
            // delta holds the growth of the items before this one. If an earlier item added 6
            // bytes of markers, both ends of this region move by 6 beyond their own shift.
            outcome.selection.regions[index] = {shift(item.anchor), shift(item.caret)};
            has_item[index] = true;
            counted_lines += item.lines;
            delta += static_cast<std::ptrdiff_t>(item.text.size()) - static_cast<std::ptrdiff_t>(item.end - item.start);
            outcome.edits.push_back({item.start, item.end, std::move(item.text)});
        }
        // Regions without an item still shift with the edits of others. This waits until
        // outcome.edits is complete, and has_item keeps regions already placed from being shifted
        // twice.
        for (std::size_t index = 0; index < selection.regions.size(); ++index) {
            if (has_item[index]) continue;
            SelectionRegion& region = outcome.selection.regions[index];
            region.anchor = map_offset_through(outcome.edits, region.anchor);
            region.caret = map_offset_through(outcome.edits, region.caret);
        }
    }
    if (outcome.edits.empty()) return EditOutcome{{}, selection, label + std::string(no_changes_suffix)};
    outcome.status = label + " across " + counted(counted_lines, "line");
    return outcome;
}

}  // namespace quillmark
