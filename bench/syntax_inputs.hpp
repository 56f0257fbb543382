// The generated sources of the syntax benchmarks, the same on every run, and the floor they are
// measured against: tree-sitter alone parsing or reparsing the same text.
#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern "C" const TSLanguage* tree_sitter_c(void);
extern "C" const TSLanguage* tree_sitter_xml(void);
extern "C" const TSLanguage* tree_sitter_json(void);
extern "C" const TSLanguage* tree_sitter_toml(void);

namespace quillmark::bench {

inline const TSLanguage* c_grammar() { return tree_sitter_c(); }
inline const TSLanguage* xml_grammar() { return tree_sitter_xml(); }
inline const TSLanguage* json_grammar() { return tree_sitter_json(); }
inline const TSLanguage* toml_grammar() { return tree_sitter_toml(); }

// Functions with comments, loops, strings and macros, as C sources are written.
inline std::string c_source(std::size_t size) {
    std::string text;
    text.reserve(size + 1024);
    for (int i = 0; text.size() < size; ++i) {
        const std::string n = std::to_string(i);
        text += "/* Computes the checksum of record " + n + ". */\nstatic int checksum_" + n +
                "(const struct record *r, size_t n)\n{\n    int sum = 0; // running total\n    for (size_t k = 0; "
                "k < n; ++k) {\n        if (r[k].flags & 0x" +
                std::to_string(i % 89 + 10) + ") sum += r[k].value * " + std::to_string(i % 17) +
                ";\n        else sum -= (int)strlen(\"item-" + n + "\");\n    }\n    return sum;\n}\n\n#define LIMIT_" +
                n + " (" + n + " * 4)\nstruct point_" + n + " { int x; int y; double weight; };\n\n";
    }
    return text;
}

// Records with attributes, text and entities, one element a line.
inline std::string xml_source(std::size_t size) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    text.reserve(size + 1024);
    for (int i = 0; text.size() < size; ++i) {
        const std::string n = std::to_string(i);
        text += "  <item id=\"" + n + "\" kind=\"part\" status=\"" + (i % 3 != 0 ? "active" : "retired") +
                "\">\n    <name>Bracket " + n + "</name>\n    <price currency=\"EUR\">" + std::to_string(i % 997) +
                ".25</price>\n    <note>Steel &amp; zinc, batch " + std::to_string(i % 101) + "</note>\n  </item>\n";
    }
    return text + "</catalog>\n";
}

// Records of strings, numbers, literals and nested arrays, one member a line, as exported data is laid out.
inline std::string json_source(std::size_t size) {
    std::string text;
    text.reserve(size + 512);
    text += "[\n";
    for (int i = 0; text.size() < size; ++i) {
        if (i > 0) text += ",\n";
        text += "  {\n    \"id\": " + std::to_string(i) + ",\n    \"name\": \"item number " + std::to_string(i) +
                "\",\n    \"price\": " + std::to_string(i % 997) +
                ".25,\n    \"active\": " + (i % 3 == 0 ? "true" : "false") +
                ",\n    \"tags\": [\"alpha\", \"beta\", null],\n" + "    \"size\": {\"w\": " + std::to_string(i % 13) +
                ", \"h\": " + std::to_string(i % 7) + "}\n  }";
    }
    text += "\n]\n";
    return text;
}

// The floor of a re-highlighting: tree-sitter alone reparsing the text after `inserted` (no line
// break) went in at `at`, from the tree of the text before, one round at a time, so that rounds
// can alternate with those of what is measured against it. Each round takes the insertion back
// afterwards, untimed, and the next starts from the tree that reparse left, as an editor's tree
// is the one its last edits left: a tree-sitter tree reparsed over the same place again and again
// reparses slower than a fresh one (10 MiB of C: ~110 ms from a fresh tree, ~165 ms after a few
// rounds), so a floor from the fresh tree alone would not be the floor of the same edit.
// Functions of short statements of C, most of them broken (an unclosed bracket, a missing
// operand or semicolon), as a file that is half written is; the braces of the functions match,
// so that each error stays within its statement.
inline std::string broken_c_source(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        const std::string n = std::to_string(i);
        text += "void f_" + n + "(void) {\n    int v = (1 + ;\n    call(a, b;\n    x = ;\n    if (y) { z = 1 }\n}\n";
    }
    return text;
}

// Tables of TOML, most of their lines broken (an unclosed header, a key without a value, a
// stray comma).
inline std::string broken_toml_source(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        const std::string n = std::to_string(i);
        text += "[table_" + n + "\nkey_" + n + " = \nlist = [1, 2,, 3]\ninline = {a = 1,}\nname = \"v" + n + "\"\n\n";
    }
    return text;
}

// A parse given up once the instant it holds has passed.
struct ParseCut {
    std::chrono::steady_clock::time_point at;

    static bool past(TSParseState* state) {
        return std::chrono::steady_clock::now() >= static_cast<ParseCut*>(state->payload)->at;
    }
    static const char* read_string(void* payload, uint32_t byte, TSPoint, uint32_t* read) {
        const auto& text = *static_cast<const std::string*>(payload);
        *read = byte < text.size() ? static_cast<uint32_t>(text.size() - byte) : 0;
        return byte < text.size() ? text.data() + byte : "";
    }
};

// A bare parse of `text` from scratch in seconds, given up after `cap` (then counting the cap, and
// `cut` says so): error recovery over a large text that went wrong near its top can run for many
// minutes.
inline double capped_parse_seconds(const TSLanguage* language, const std::string& text,
                                   std::chrono::duration<double> cap, bool& cut) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, language);
    const auto start = std::chrono::steady_clock::now();
    ParseCut limit{start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(cap)};
    TSInput input{const_cast<std::string*>(&text), ParseCut::read_string, TSInputEncodingUTF8, nullptr};
    TSTree* tree = ts_parser_parse_with_options(parser, nullptr, input, TSParseOptions{&limit, ParseCut::past});
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cut = tree == nullptr;
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    return elapsed;
}

// A reparse that a grammar cannot finish in reasonable time (a comment opener in a large XML
// text) is given up after `cap`: its round counts the cap, `last_cut` says so, and the tree goes
// back to the text before the insertion.
class BareReparse {
public:
    BareReparse(const TSLanguage* language, const std::string& text, std::size_t at, const std::string& inserted,
                std::chrono::duration<double> cap = std::chrono::hours(1))
        : parser_(ts_parser_new()), text_(text), edited_(text), cap_(cap) {
        ts_parser_set_language(parser_, language);
        tree_ = ts_parser_parse_string(parser_, nullptr, text.data(), static_cast<uint32_t>(text.size()));
        edited_.insert(at, inserted);
        const auto row =
            static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        const auto column = static_cast<uint32_t>(at - (text.rfind('\n', at == 0 ? 0 : at - 1) + 1));
        const TSPoint point{row, at == 0 || row == 0 ? static_cast<uint32_t>(at) : column};
        edit_ = TSInputEdit{static_cast<uint32_t>(at),
                            static_cast<uint32_t>(at),
                            static_cast<uint32_t>(at + inserted.size()),
                            point,
                            point,
                            {point.row, point.column + static_cast<uint32_t>(inserted.size())}};
    }
    ~BareReparse() {
        ts_tree_delete(tree_);
        ts_parser_delete(parser_);
    }
    BareReparse(const BareReparse&) = delete;
    BareReparse& operator=(const BareReparse&) = delete;

    // One reparse of the edited text from the edited tree, in seconds; then the insertion taken
    // back and reparsed, untimed.
    double seconds() {
        ts_tree_edit(tree_, &edit_);
        const auto start = std::chrono::steady_clock::now();
        ParseCut cut{start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(cap_)};
        TSInput input{&edited_, ParseCut::read_string, TSInputEncodingUTF8, nullptr};
        TSTree* next = ts_parser_parse_with_options(parser_, tree_, input, TSParseOptions{&cut, ParseCut::past});
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const TSInputEdit back{edit_.start_byte,  edit_.new_end_byte,  edit_.start_byte,
                               edit_.start_point, edit_.new_end_point, edit_.start_point};
        last_cut_ = next == nullptr;
        if (last_cut_) {
            ts_parser_reset(parser_);
            ts_tree_edit(tree_, &back);
            return elapsed;
        }
        ts_tree_delete(tree_);
        ts_tree_edit(next, &back);
        tree_ = ts_parser_parse_string(parser_, next, text_.data(), static_cast<uint32_t>(text_.size()));
        ts_tree_delete(next);
        return elapsed;
    }

    [[nodiscard]] bool last_cut() const { return last_cut_; }

private:
    TSParser* parser_;
    TSTree* tree_ = nullptr;
    std::string text_;
    std::string edited_;
    TSInputEdit edit_{};
    std::chrono::duration<double> cap_;
    bool last_cut_ = false;
};

inline double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// The median of a few rounds of `BareReparse`, in seconds, and in `first` the first round's (from
// the fresh tree).
inline double bare_reparse_seconds(const TSLanguage* language, const std::string& text, std::size_t at,
                                   const std::string& inserted, double* first = nullptr) {
    BareReparse bare(language, text, at, inserted);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) rounds.push_back(bare.seconds());
    if (first != nullptr) *first = rounds.front();
    return median_of(std::move(rounds));
}

}  // namespace quillmark::bench
