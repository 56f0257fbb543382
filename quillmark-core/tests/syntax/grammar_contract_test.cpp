// Every grammar built into the program loads, every language's queries compile against it, and the
// node kinds and field names that the fold and outline rules name exist in it.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quillmark/syntax/fold_regions.hpp"
#include "quillmark/syntax/grammars.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {
namespace {

// Languages whose grammar the npm registry here does not provide, and Raku, which has its own lexer.
const std::set<LanguageId> without_grammar = {
    LanguageId::plain_text,  LanguageId::ada,  LanguageId::assembly,   LanguageId::auto_it, LanguageId::c_make,
    LanguageId::cobol,       LanguageId::diff, LanguageId::dockerfile, LanguageId::erlang,  LanguageId::fortran,
    LanguageId::forth,       LanguageId::ini,  LanguageId::json5,      LanguageId::nim,     LanguageId::post_script,
    LanguageId::raku,        LanguageId::sas,  LanguageId::scheme,     LanguageId::tcl,     LanguageId::vhdl,
    LanguageId::user_defined};

// Compares both ways: a language that gains a grammar fails just as one that loses it does, so
// without_grammar has to change together with the set of built-in grammars. The loop asks for the
// main grammar of each language. Markdown's inline grammar shares its LanguageId and is reached
// through the second member of the reference, so it is checked separately after the loop.
TEST(GrammarContract, EveryGrammarLoadsWithASupportedAbi) {
    for (LanguageId language : all_languages()) {
        SCOPED_TRACE(language_display_name(language));
        EXPECT_EQ(has_grammar(language), !without_grammar.contains(language));
        // The skip comes after the comparison, so a missing grammar is still reported when the set
        // does not list the language.
        if (!has_grammar(language)) continue;
        const auto abi = grammar_abi_version({language});
        // ASSERT rather than EXPECT, because the next lines dereference the value. In a TEST body
        // it also ends the whole test, so the languages after a failing one are not looked at in
        // that run.
        ASSERT_TRUE(abi);
        // Both bounds are inclusive: 13, 14 and 15 pass, 12 and 16 fail.
        EXPECT_GE(*abi, 13u);
        EXPECT_LE(*abi, 15u);
    }
    const auto inline_abi = grammar_abi_version({LanguageId::markdown, true});
    ASSERT_TRUE(inline_abi);
    EXPECT_EQ(grammar_entry_point({LanguageId::markdown, true}), "tree_sitter_markdown_inline");
}

// One engine serves all the languages, and one short line of text is enough, because whether
// queries compile depends on the query text and the grammar, not on the document. Languages
// without a grammar run as well: their analysis must succeed too, but must leave no configuration
// in the engine.
TEST(GrammarContract, EveryConfigurationCompiles) {
    SyntaxEngine engine;
    for (LanguageId language : all_languages()) {
        SCOPED_TRACE(language_display_name(language));
        const auto analysis = run_syntax_analysis(engine, language, "x\n");
        ASSERT_TRUE(analysis) << analysis.error().message();
        // Asked after the run, because it is the run that fills the engine's cache. The equality
        // covers both cases: with a grammar the configuration must be cached, without one it must
        // not be.
        EXPECT_EQ(engine.has_cached_configuration(language), has_grammar(language));
    }
}

// The capture names a query text uses, outside its comments and strings.
std::set<std::string> capture_names(std::string_view query) {
    // A set, because a query often names one capture several times: on the node and again in a
    // predicate, as in (#eq? @type "Alpha"). Both mentions become one entry.
    std::set<std::string> names;
    // One pass with a single index that the branches move themselves. Each branch leaves i on the
    // last byte it has dealt with, and the loop's own step then moves past it. A branch that left
    // i one byte further on would make the loop skip a byte unread.
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        // A semicolon opens a comment that runs to the end of the line, so an @ or a quote in the
        // prose there means nothing. A semicolon inside a string does not get here, because the
        // string branch has already passed over it.
        if (c == ';') {
            while (i < query.size() && query[i] != '\n') ++i;
        } else if (c == '"') {
            // Starts behind the opening quote and stops on the closing one. A backslash takes the
            // next byte with it, so an escaped quote does not end the string, and an escaped
            // backslash does not hide the real end. If the string is never closed, i finishes at
            // or just past the size of the text, and the outer loop ends too.
            for (++i; i < query.size() && query[i] != '"'; ++i)
                if (query[i] == '\\') ++i;
        } else if (c == '@') {
            // The name runs over letters, digits, dots, underscores and hyphens. For
            // @function.builtin) with the @ at 0, end starts at 1 and stops on the bracket at 17,
            // so substr(1, 16) gives function.builtin. The cast to unsigned char is needed because
            // isalnum is undefined for negative values, which a plain char may hold for bytes from
            // 128 up.
            std::size_t end = i + 1;
            while (end < query.size() && (std::isalnum(static_cast<unsigned char>(query[end])) ||
                                          std::string_view("._-").find(query[end]) != std::string_view::npos))
                ++end;
            names.emplace(query.substr(i + 1, end - i - 1));
            // end already lies behind the name and the loop adds one, so this steps back. Without
            // it the byte right after the name would be missed, for instance a semicolon that
            // opens a comment.
            i = end - 1;
        }
    }
    return names;
}

// Per language: the grammar's entry point and the kinds its highlights query must be able to yield
// through the capture rule. A query may yield more kinds than these; it must yield every one of them.
TEST(GrammarContract, EveryGrammarHasItsEntryPointAndItsQueriesYieldTheirKinds) {
    struct Row {
        // The numeric value of a LanguageId, cast back in the loop below. Renumbering that enum
        // breaks these rows even when no grammar has changed.
        int language;
        std::string_view entry_point;
        std::string_view kinds;
    };
    // The numbers run from 1 to 64 with 49 left out, which makes 63 rows. The kinds in a row are
    // separated by exactly one space: with two in a row the splitting below would produce an empty
    // kind, and that fails the lookups. The order of the kinds does not matter.
    const Row rows[] = {
        {1, "tree_sitter_ada", "comment constructor function keyword module number operator string type"},
        {2, "tree_sitter_asm", "comment constant function keyword label number operator punctuation string variable"},
        {3, "tree_sitter_autoit", "comment constant function keyword number operator property string variable"},
        {4, "tree_sitter_batch", "attribute comment function keyword label number string variable"},
        {5, "tree_sitter_bash", "comment constant embedded function keyword number operator property string"},
        {6, "tree_sitter_c", "comment constant function keyword label number operator property string type variable"},
        {7, "tree_sitter_cmake",
         "boolean comment constant escape function keyword module punctuation string type variable"},
        {8, "tree_sitter_cobol", "attribute comment constant function keyword number punctuation string type"},
        {9, "tree_sitter_commonlisp", "comment constant function keyword number operator string variable"},
        {10, "tree_sitter_c_sharp",
         "attribute comment constant constructor escape function keyword module number operator property punctuation "
         "string type variable"},
        {11, "tree_sitter_cpp", "constant function keyword string type variable"},
        {12, "tree_sitter_css",
         "attribute comment function keyword number operator property punctuation string tag type variable"},
        {13, "tree_sitter_d", "comment escape function keyword module number string type"},
        {14, "tree_sitter_dart_orchard",
         "attribute boolean comment constant escape function keyword number operator property punctuation string type "
         "variable"},
        {15, "tree_sitter_diff", "attribute constant keyword string variable"},
        {16, "tree_sitter_containerfile",
         "comment constant escape keyword label number operator property punctuation string"},
        {17, "tree_sitter_elixir",
         "attribute comment constant embedded escape function keyword module number operator property punctuation "
         "string variable"},
        {18, "tree_sitter_erlang",
         "comment constant function keyword module number operator property punctuation string type variable"},
        {19, "tree_sitter_fortran",
         "attribute boolean comment function keyword module number operator property punctuation string type variable"},
        {20, "tree_sitter_forth", "comment function keyword number operator string type"},
        {21, "tree_sitter_gdscript", "comment escape function keyword number operator string type"},
        {22, "tree_sitter_go",
         "comment constant escape function keyword number operator property string type variable"},
        {23, "tree_sitter_haskell",
         "boolean comment constant constructor function keyword module number operator property punctuation string "
         "type variable"},
        {24, "tree_sitter_html", "attribute comment constant punctuation string tag"},
        {25, "tree_sitter_ini", "comment operator property punctuation type"},
        {26, "tree_sitter_java",
         "attribute comment constant escape function keyword number operator string type variable"},
        {27, "tree_sitter_rust",
         "attribute comment constant constructor escape function keyword label operator property punctuation string "
         "type variable"},
        {28, "tree_sitter_json", "comment constant escape number string"},
        {29, "tree_sitter_json5", "boolean comment constant number property string"},
        {30, "tree_sitter_julia", "boolean comment function keyword module number string type"},
        {31, "tree_sitter_kotlin", "comment function keyword module number string type"},
        {32, "tree_sitter_latex", "comment function label operator string"},
        {33, "tree_sitter_lua",
         "attribute boolean comment constant constructor escape function keyword label number operator property "
         "punctuation string variable"},
        {34, "tree_sitter_make", "comment constant keyword operator punctuation string"},
        {35, "tree_sitter_markdown", "escape label punctuation string type"},
        {36, "tree_sitter_matlab", "comment escape function number operator string type"},
        {37, "tree_sitter_nim",
         "comment constant escape function keyword number operator property punctuation string variable"},
        {38, "tree_sitter_objc",
         "attribute constant constructor function keyword number operator property punctuation string type variable"},
        {39, "tree_sitter_ocaml", "boolean comment escape function module number operator string type"},
        {40, "tree_sitter_pascal", "comment constant function keyword number property string type variable"},
        {41, "tree_sitter_perl",
         "attribute comment constant escape function keyword label number operator punctuation string type variable"},
        {42, "tree_sitter_php",
         "comment constant constructor function keyword module number operator property string tag type variable"},
        {43, "tree_sitter_powershell", "comment function keyword number operator property string type variable"},
        {44, "tree_sitter_properties",
         "comment constant embedded escape function number operator property punctuation string"},
        {45, "tree_sitter_postscript", "comment escape keyword number punctuation string variable"},
        {46, "tree_sitter_toml", "boolean comment number operator property punctuation string type"},
        {47, "tree_sitter_python",
         "comment constant constructor embedded escape function keyword number operator property punctuation string "
         "type variable"},
        {48, "tree_sitter_r",
         "boolean comment constant escape function keyword number operator punctuation string variable"},
        {50, "tree_sitter_ruby",
         "comment constant constructor embedded escape function keyword number operator property punctuation string "
         "variable"},
        {51, "tree_sitter_sas", "comment function keyword number string variable"},
        {52, "tree_sitter_scala",
         "attribute boolean comment constant constructor function keyword number operator property punctuation string "
         "type variable"},
        {53, "tree_sitter_scheme",
         "comment constant escape function keyword number operator punctuation string variable"},
        {54, "tree_sitter_tcl", "comment escape function number string variable"},
        {55, "tree_sitter_javascript",
         "comment constant constructor embedded function keyword number operator property punctuation string variable"},
        {56, "tree_sitter_sql",
         "attribute boolean comment function keyword number operator property punctuation string type variable"},
        {57, "tree_sitter_swift",
         "attribute boolean comment constant constructor escape function keyword label number operator property "
         "punctuation string type variable"},
        {58, "tree_sitter_typescript",
         "comment constant constructor embedded function keyword number operator property punctuation string variable "
         "type"},
        {59, "tree_sitter_tsx",
         "comment constant constructor embedded function keyword number operator property punctuation string variable "
         "type tag attribute"},
        {60, "tree_sitter_vb_dotnet", "boolean comment function keyword module number property string type variable"},
        {61, "tree_sitter_verilog", "comment function keyword module number string type"},
        {62, "tree_sitter_vhdl", "comment function module number operator string type"},
        {63, "tree_sitter_xml",
         "attribute boolean comment constant embedded keyword label number operator property punctuation string tag "
         "type"},
        {64, "tree_sitter_yaml", "attribute boolean comment constant label number property punctuation string type"},
    };
    // The names a row may use. With it, a misspelt kind in the table fails a check of its own,
    // instead of looking only like a query that does not yield the kind.
    std::map<std::string, HighlightKind> kind_by_name;
    // Walks the enum by value, which relies on the kinds being numbered from 0 to
    // highlight_kind_count - 1 without gaps.
    for (std::size_t value = 0; value < highlight_kind_count; ++value)
        kind_by_name.emplace(highlight_kind_name(static_cast<HighlightKind>(value)), static_cast<HighlightKind>(value));
    // The ASSERT inside leaves only the lambda, not the test, so a grammar without queries is
    // reported and the remaining rows are still checked. An ASSERT also requires the function
    // around it to return nothing, so this lambda cannot hand back a result.
    const auto check = [&](GrammarRef grammar, std::string_view entry_point, std::string_view kinds) {
        EXPECT_EQ(grammar_entry_point(grammar), entry_point);
        const auto queries = grammar_queries(grammar);
        ASSERT_TRUE(queries);
        std::set<std::string> yielded;
        // Goes from capture name to kind in two steps: the name is matched to the index of a
        // recognised capture, and the index gives the kind. A capture that matches none adds
        // nothing, and captures that lead to the same kind become one entry in the set.
        for (const auto& capture : capture_names(queries->highlights))
            if (const auto index = match_capture_name(capture))
                yielded.emplace(highlight_kind_name(recognised_capture_kind(*index)));
        // Takes one word per turn. For "escape label", find gives 6, the kind is escape and 7
        // bytes go, leaving label. Now find gives npos, which min turns into 5, so the kind is
        // label and the rest becomes empty, which ends the loop. An empty kinds string checks
        // nothing.
        for (std::string_view rest = kinds; !rest.empty();) {
            const std::size_t space = std::min(rest.find(' '), rest.size());
            const std::string kind(rest.substr(0, space));
            // The last word has no space behind it, so space + 1 would be one more than is left,
            // and remove_prefix is undefined beyond the end of the view.
            rest.remove_prefix(std::min(space + 1, rest.size()));
            EXPECT_TRUE(kind_by_name.contains(kind)) << kind;
            EXPECT_TRUE(yielded.contains(kind)) << kind;
        }
    };
    // Holds distinct languages, so a number given twice leaves the set smaller than the table, and
    // the count after the loop fails.
    std::set<LanguageId> listed;
    for (const Row& row : rows) {
        const auto language = static_cast<LanguageId>(row.language);
        listed.insert(language);
        SCOPED_TRACE(language_display_name(language));
        // The table also has rows for languages without a grammar. Their entry point and kinds are
        // not compared until has_grammar answers yes; until then such a row only has to agree with
        // without_grammar.
        if (has_grammar(language))
            check({language}, row.entry_point, row.kinds);
        else
            EXPECT_TRUE(without_grammar.contains(language));
    }
    SCOPED_TRACE("Markdown inline");
    // Called directly because a Row has no place for the inline flag. Nothing is added to listed,
    // so the count below covers the rows alone.
    check({LanguageId::markdown, true}, "tree_sitter_markdown_inline", "escape label punctuation string");
    // One entry for each row, so a new row needs a new number here.
    EXPECT_EQ(listed.size(), 63u);
    // These three must have neither a row nor a grammar. Giving one of them a grammar therefore
    // needs a change here as well as in without_grammar.
    for (LanguageId language : {LanguageId::plain_text, LanguageId::raku, LanguageId::user_defined}) {
        EXPECT_FALSE(listed.contains(language));
        EXPECT_FALSE(has_grammar(language));
    }
}

// Fold kinds that the grammar versions in use do not have (their constructs are named otherwise);
// kept exact so a grammar update that changes the set shows here.
// C shares C++'s list and JavaScript TypeScript's.
const std::map<LanguageId, std::set<std::string>> fold_kinds_absent = {
    {LanguageId::c, {"namespace_definition"}},
    {LanguageId::dart, {"map_literal"}},
    {LanguageId::matlab, {"enumeration", "switch_statement"}},
    {LanguageId::pascal, {"statementCase", "statementFor", "statementIf", "statementRepeat", "statementWhile"}},
    {LanguageId::perl, {"foreach_statement", "while_statement"}},
    {LanguageId::java_script, {"enum_body", "interface_body", "object_type"}},
    {LanguageId::type_script, {"jsx_element"}},
    {LanguageId::verilog, {"parallel_block"}},
};

// Works out which fold kinds each grammar lacks and compares them as a set with the recorded ones.
// It fails in both directions: when a kind disappears from a grammar, and when a recorded kind
// turns up in one. In the second case the entry in fold_kinds_absent has to go.
TEST(GrammarContract, FoldKindsExistInTheirGrammars) {
    for (LanguageId language : all_languages()) {
        if (!has_grammar(language)) continue;
        SCOPED_TRACE(language_display_name(language));
        std::set<std::string> absent;
        // For C the list shared with C++ contains namespace_definition, which the C grammar does
        // not have, so absent becomes the one-element set recorded for C.
        for (std::string_view kind : fold_container_kinds(language))
            if (!grammar_has_node_kind({language}, kind)) absent.emplace(kind);
        // A language without an entry counts as having nothing missing. The map is const, so it
        // has to be find; operator[] would need to insert and does not compile here.
        const auto expected = fold_kinds_absent.find(language);
        EXPECT_EQ(absent, expected == fold_kinds_absent.end() ? std::set<std::string>{} : expected->second);
    }
}

// The declaring node kinds and the field names that the outline rules look for.
struct OutlineContract {
    // The test insists that this language has a grammar, so an entry can only be added once the
    // grammar is built in.
    LanguageId language;
    // Holds inner nodes as well as declarations, such as start_tag and quoted_attribute_value for
    // HTML.
    std::vector<std::string_view> kinds;
    // Empty where an entry names no field; then only its kinds are checked.
    std::vector<std::string_view> fields;
};

// Written out by hand, and the test below reads this table alone, not the outline rules. When a
// rule starts to use another kind or field, it has to be added here too, or this test will not
// notice a grammar update that drops the name.
const OutlineContract outline_contracts[] = {
    {LanguageId::bash, {"function_definition"}, {"name"}},
    {LanguageId::batch, {"label"}, {}},
    {LanguageId::c,
     {"function_definition", "struct_specifier", "union_specifier", "enum_specifier", "type_definition"},
     {"name", "declarator"}},
    {LanguageId::cpp,
     {"function_definition", "class_specifier", "namespace_definition", "alias_declaration", "qualified_identifier"},
     {"name", "declarator"}},
    {LanguageId::common_lisp, {"list_lit", "defun_header"}, {"keyword", "function_name"}},
    {LanguageId::c_sharp,
     {"method_declaration", "class_declaration", "record_declaration", "struct_declaration", "interface_declaration",
      "enum_declaration", "namespace_declaration", "file_scoped_namespace_declaration", "delegate_declaration"},
     {"name"}},
    {LanguageId::css, {"rule_set", "selectors"}, {}},
    {LanguageId::d,
     {"module_declaration", "module_fqn", "class_declaration", "function_declaration", "aggregate_body"},
     {}},
    {LanguageId::dart,
     {"class_definition", "enum_declaration", "mixin_declaration", "function_signature", "class_body"},
     {"name"}},
    {LanguageId::elixir, {"call", "arguments", "alias"}, {"target"}},
    {LanguageId::gdscript, {"class_definition", "function_definition", "class_body", "enum_definition"}, {"name"}},
    {LanguageId::go,
     {"function_declaration", "method_declaration", "type_spec", "struct_type", "interface_type"},
     {"name", "type"}},
    {LanguageId::haskell, {"function", "data_type", "newtype", "class", "module_id"}, {"name"}},
    {LanguageId::html, {"element", "start_tag", "attribute", "quoted_attribute_value"}, {}},
    {LanguageId::java,
     {"method_declaration", "class_declaration", "interface_declaration", "enum_declaration"},
     {"name"}},
    {LanguageId::rust,
     {"function_item", "impl_item", "struct_item", "enum_item", "trait_item", "mod_item", "const_item",
      "macro_definition"},
     {"name"}},
    {LanguageId::julia,
     {"function_definition", "macro_definition", "module_definition", "struct_definition"},
     {"name"}},
    {LanguageId::kotlin, {"function_declaration", "class_declaration", "object_declaration", "class_body"}, {"name"}},
    {LanguageId::latex,
     {"section", "new_command_definition", "environment_definition"},
     {"text", "declaration", "left", "name"}},
    {LanguageId::lua, {"function_declaration"}, {"name"}},
    {LanguageId::makefile, {"rule", "targets"}, {}},
    {LanguageId::markdown, {"atx_heading", "setext_heading"}, {"heading_content"}},
    {LanguageId::matlab, {"class_definition", "function_definition"}, {"name"}},
    {LanguageId::objective_c,
     {"class_interface", "class_implementation", "method_declaration", "method_definition"},
     {"declarator"}},
    {LanguageId::ocaml,
     {"module_binding", "class_binding", "type_binding", "let_binding", "value_name"},
     {"pattern", "name"}},
    {LanguageId::pascal, {"program", "moduleName", "declProc", "declType", "declClass"}, {"name", "type"}},
    {LanguageId::perl, {"subroutine_declaration_statement", "package_statement"}, {"name"}},
    {LanguageId::php,
     {"function_definition", "method_declaration", "class_declaration", "namespace_definition"},
     {"name"}},
    {LanguageId::power_shell, {"function_statement", "function_name", "class_statement", "simple_name"}, {}},
    {LanguageId::properties, {"property", "key"}, {}},
    {LanguageId::toml, {"table", "table_array_element"}, {}},
    {LanguageId::python, {"class_definition", "function_definition"}, {"name"}},
    {LanguageId::r, {"binary_operator", "function_definition"}, {"lhs", "rhs", "operator"}},
    {LanguageId::ruby, {"method", "singleton_method", "class", "module"}, {"name"}},
    {LanguageId::scala,
     {"function_definition", "class_definition", "object_definition", "trait_definition", "template_body"},
     {"name"}},
    {LanguageId::java_script,
     {"function_declaration", "method_definition", "class_declaration", "variable_declarator", "arrow_function",
      "function_expression"},
     {"name", "value"}},
    {LanguageId::type_script,
     {"interface_declaration", "type_alias_declaration", "enum_declaration", "internal_module"},
     {"name"}},
    {LanguageId::sql, {"create_table", "create_view", "create_function", "object_reference"}, {}},
    {LanguageId::swift,
     {"function_declaration", "class_declaration", "protocol_declaration", "typealias_declaration"},
     {"name", "declaration_kind"}},
    {LanguageId::visual_basic, {"namespace_block", "module_block", "class_block", "method_declaration"}, {"name"}},
    {LanguageId::verilog,
     {"module_declaration", "module_header", "simple_identifier", "function_body_declaration", "function_identifier"},
     {}},
    {LanguageId::xml, {"element", "STag", "EmptyElemTag", "Attribute"}, {}},
    {LanguageId::yaml, {"block_mapping_pair"}, {"key"}},
};

// Looks up each name in the grammar as a whole. A field passes when the grammar has it anywhere;
// it is not tied to one of the kinds beside it in the entry.
TEST(GrammarContract, OutlineKindsAndFieldsExistInTheirGrammars) {
    for (const auto& contract : outline_contracts) {
        SCOPED_TRACE(language_display_name(contract.language));
        // The lookups need a grammar behind them, so an entry whose language has none ends the
        // test here. The lookups themselves use EXPECT, so one run lists all the missing names of
        // an entry.
        ASSERT_TRUE(has_grammar(contract.language));
        for (auto kind : contract.kinds) EXPECT_TRUE(grammar_has_node_kind({contract.language}, kind)) << kind;
        for (auto field : contract.fields) EXPECT_TRUE(grammar_has_field({contract.language}, field)) << field;
    }
}

}  // namespace
}  // namespace quillmark
