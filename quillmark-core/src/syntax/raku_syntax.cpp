/*
 * Scans Raku text once from front to back and yields highlight spans, folds for brace blocks that
 * cross lines, and outline symbols. Each step looks at one character, picks the kind of token it
 * starts, and consumes that token whole. Steps share the byte position with its line and column, a
 * stack of open braces, and a pending declarator: a word such as `class` sets it, and the next
 * word that is not in the tables becomes the declared name. When the text is used up, the results
 * are sorted and moved out, so a lexer serves for one run.
 */
#include "quillmark/syntax/raku_syntax.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

// The numbers matter: step casts a value straight to OutlineSymbolKind, so renumbering an entry
// changes the kind its symbols get in the outline.
enum class Declarator : std::uint8_t {
    routine = 0,
    method = 1,
    class_ = 2,
    enum_ = 4,
    role = 5,
    module = 6,
    constant = 7,
    grammar = 8,
};

struct Word {
    // Views either a literal of the declarator table or the word passed to lookup_word, so it must
    // not outlive that word's buffer.
    std::string_view text;
    HighlightKind kind;
    std::optional<Declarator> declares;
};

constexpr std::string_view plain_keywords[] = {
    "also",  "augment", "BEGIN",   "CATCH",  "CHECK",    "CONTROL", "default", "do",     "else",   "ELSIF",
    "ENTER", "FIRST",   "for",     "given",  "has",      "if",      "INIT",    "is",     "LAST",   "LEAVE",
    "loop",  "multi",   "my",      "need",   "NEXT",     "of",      "orwith",  "our",    "phaser", "PRE",
    "POST",  "proto",   "QUIETLY", "repeat", "require",  "return",  "state",   "temp",   "trusts", "try",
    "unit",  "unless",  "use",     "when",   "whenever", "while",   "with",    "without"};
static_assert(std::size(plain_keywords) == 48);

// Declarators are tried first because they alone set `declares`. Several words share one value:
// `subset Even` is outlined like a grammar, `package P` like a module.
std::optional<Word> lookup_word(std::string_view word) {
    using D = Declarator;
    using K = HighlightKind;
    static constexpr std::pair<std::string_view, D> declarators[] = {
        {"sub", D::routine},     {"rule", D::routine},     {"regex", D::routine}, {"token", D::routine},
        {"method", D::method},   {"submethod", D::method}, {"class", D::class_},  {"role", D::role},
        {"grammar", D::grammar}, {"subset", D::grammar},   {"module", D::module}, {"package", D::module},
        {"enum", D::enum_},      {"constant", D::constant}};
    for (const auto& [text, declares] : declarators)
        if (word == text) return Word{text, K::keyword, declares};
    if (std::ranges::find(plain_keywords, word) != std::end(plain_keywords))
        return Word{word, K::keyword, std::nullopt};
    if (word == "True" || word == "False") return Word{word, K::boolean, std::nullopt};
    if (word == "Nil" || word == "Any" || word == "Mu") return Word{word, K::constant, std::nullopt};
    return std::nullopt;
}

bool is_identifier_start(char32_t c) {
    // The ASCII test has to come before std::isalpha, whose behaviour is undefined for values that
    // do not fit an unsigned char.
    return c == '_' || (c < 0x80 && std::isalpha(static_cast<int>(c))) ||
           (c >= 0xAA && u_isUAlphabetic(static_cast<UChar32>(c)));
}
// Wider than the start test: digits, hyphens and apostrophes may follow, so `my-sub` is read as
// one word and the keywords inside it do not match.
bool is_identifier_char(char32_t c) {
    return u_isUAlphabetic(static_cast<UChar32>(c)) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE || c == '_' || c == '-' ||
           c == '\'';
}
bool is_variable_char(char32_t c) {
    return is_identifier_char(c) || c == '!' || c == '*' || c == '.' || c == ':' || c == '?' || c == '^';
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
    // Compares against max - b, which cannot wrap, instead of testing a sum that already might
    // have.
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

class RakuLexer {
public:
    // Reads the first `size` bytes of the text, which end on a character boundary.
    RakuLexer(const TextSource& text, std::size_t size) : text_(text), size_(size) {}

    SyntaxAnalysis run() {
        while (position_ < size_) step();
        std::ranges::stable_sort(result_.highlights, [](const HighlightSpan& a, const HighlightSpan& b) {
            return std::tie(a.start, a.end) < std::tie(b.start, b.end);
        });
        std::ranges::stable_sort(result_.folds, [](const FoldRegion& a, const FoldRegion& b) {
            return std::tie(a.start_line, a.end_line) < std::tie(b.start_line, b.end_line);
        });
        result_.folds.erase(std::unique(result_.folds.begin(), result_.folds.end()), result_.folds.end());
        result_.language = LanguageId::raku;
        return std::move(result_);
    }

private:
    Utf8Scalar current() { return text_.char_at(position_); }

    // The one place that moves the position, so line and column stay in step with it. Columns
    // count bytes, not characters: a two-byte letter adds 2.
    void advance() {
        const Utf8Scalar c = current();
        position_ += c.length;
        if (c.value == '\n') {
            line_ = saturating_add(line_, 1);
            column_ = 0;
        } else {
            column_ = saturating_add(column_, c.length);
        }
    }
    bool at_end() const { return position_ >= size_; }
    char32_t look() { return current().value; }

    // Drops empty spans, and further spans once the limit is reached; scanning goes on, so folds
    // and outline still fill up.
    void add_span(std::size_t start, std::size_t end, HighlightKind kind) {
        if (start < end && result_.highlights.size() < raku_span_limit)
            result_.highlights.push_back(
                {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), no_span_style, kind});
    }

    // Strings, comments, numbers and `;` cancel a pending declarator; white space, variables,
    // braces and other punctuation leave it. In `method !check`, the `!` passes through and
    // `check` is still taken as the name.
    void step() {
        const char32_t c = look();
        const std::size_t start = position_;
        if (is_unicode_white_space(c)) {
            advance();
        } else if (c == '"' || c == '\'') {
            declarator_.reset();
            advance();
            while (!at_end()) {
                const char32_t d = look();
                advance();
                // The character after a backslash is skipped unread, so an escaped quote does not
                // close the string. An unclosed string runs to the end of the text read.
                if (d == '\\') {
                    if (!at_end()) advance();
                } else if (d == c) {
                    break;
                }
            }
            add_span(start, position_, HighlightKind::string);
        } else if (c == '#') {
            declarator_.reset();
            const bool embedded = position_ + 2 < size_ && text_.byte_at(position_ + 1) == '`' &&
                                  std::string_view("(<{[").find(text_.byte_at(position_ + 2)) != std::string_view::npos;
            if (embedded) {
                const char open = text_.byte_at(position_ + 2);
                const char close = open == '(' ? ')' : open == '<' ? '>' : open == '{' ? '}' : ']';
                advance();
                advance();
                // Only `#` and the backtick are consumed so far, so the loop itself reads the
                // opening bracket and raises the depth to 1. For (a (b) c) the depth goes 1, 2, 1,
                // 0, and the comment ends at the last bracket.
                std::size_t depth = 0;
                while (!at_end()) {
                    const char32_t d = look();
                    advance();
                    if (d == static_cast<char32_t>(open))
                        depth = saturating_add(depth, 1);
                    else if (d == static_cast<char32_t>(close)) {
                        if (depth > 0) --depth;
                        if (depth == 0) break;
                    }
                }
            } else {
                while (!at_end() && look() != '\n') advance();
            }
            // A line comment ends before its newline, which the next step takes as white space.
            add_span(start, position_, HighlightKind::comment);
        } else if (c == '$' || c == '%' || c == '&' || c == '@') {
            advance();
            while (!at_end() && is_variable_char(look())) advance();
            add_span(start, position_, HighlightKind::variable);
        } else if (c >= '0' && c <= '9') {
            declarator_.reset();
            while (!at_end()) {
                const char32_t d = look();
                if (!(d < 0x80 && (std::isalnum(static_cast<int>(d)) || d == '_' || d == '.'))) break;
                advance();
            }
            add_span(start, position_, HighlightKind::number);
        } else if (is_identifier_start(c)) {
            // Saved before the word is consumed, because the outline records where the name
            // begins.
            const std::size_t word_line = line_;
            const std::size_t word_column = column_;
            advance();
            while (!at_end() && is_identifier_char(look())) advance();
            std::string copy;
            const std::string_view word = text_.range(start, position_, copy);
            if (const auto known = lookup_word(word)) {
                add_span(start, position_, known->kind);
                if (known->declares) declarator_ = known->declares;
            } else if (declarator_) {
                // One name uses up the declarator: in `class Foo is Bar`, `Foo` gets a type span
                // and an outline entry, `is` is a keyword, and `Bar` gets neither.
                const Declarator d = *declarator_;
                const HighlightKind kind = d == Declarator::routine || d == Declarator::method ? HighlightKind::function
                                           : d == Declarator::module                           ? HighlightKind::module
                                           : d == Declarator::constant                         ? HighlightKind::constant
                                                                                               : HighlightKind::type;
                add_span(start, position_, kind);
                declarator_.reset();
                if (result_.outline.size() < raku_symbol_limit)
                    result_.outline.push_back({std::string(word), start, position_, word_line, word_column,
                                               static_cast<OutlineSymbolKind>(d)});
            }
        } else if (c == ';') {
            declarator_.reset();
            advance();
        } else if (c == '{') {
            // Braces nested past the stack limit are only counted, which bounds memory while
            // keeping the pairing right.
            if (braces_.size() < raku_brace_stack_limit)
                braces_.emplace_back(position_, line_);
            else
                overflow_ = saturating_add(overflow_, 1);
            advance();
        } else if (c == '}') {
            // Uncounted braces are the innermost, so they close first: with two over the limit,
            // the next two `}` only lower the count and the third pops the stack.
            if (overflow_ > 0) {
                --overflow_;
            } else if (!braces_.empty()) {
                const auto [open, open_line] = braces_.back();
                braces_.pop_back();
                // The brace was popped either way, so a block on one line, or one past the fold
                // limit, leaves the pairing intact. A `}` with nothing open is ignored.
                if (open_line < line_ && result_.folds.size() < raku_fold_limit)
                    result_.folds.push_back({open, saturating_add(position_, 1), open_line, line_});
            }
            advance();
        } else {
            advance();
        }
    }

    TextCursor text_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    std::optional<Declarator> declarator_;
    // Byte offset and line of each `{` still open, innermost last.
    std::vector<std::pair<std::size_t, std::size_t>> braces_;
    std::size_t overflow_ = 0;
    SyntaxAnalysis result_;
};

}  // namespace

SyntaxAnalysis highlight_raku(const TextSource& text) {
    // Rounding the limit down to a character boundary keeps the last character whole. Text beyond
    // it is not read, so a block that closes there gets no fold.
    return RakuLexer(text, floor_char_boundary(text, raku_analysis_byte_limit)).run();
}

}  // namespace quillmark
