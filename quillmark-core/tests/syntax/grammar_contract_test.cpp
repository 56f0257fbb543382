// Every grammar built into the program loads, every language's queries compile against it, and the
// node kinds and field names that the fold and outline rules name exist in it.
#include <gtest/gtest.h>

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

TEST(GrammarContract, EveryGrammarLoadsWithASupportedAbi) {
    for (LanguageId language : all_languages()) {
        SCOPED_TRACE(language_display_name(language));
        EXPECT_EQ(has_grammar(language), !without_grammar.contains(language));
        if (!has_grammar(language)) continue;
        const auto abi = grammar_abi_version({language});
        ASSERT_TRUE(abi);
        EXPECT_GE(*abi, 13u);
        EXPECT_LE(*abi, 15u);
    }
    const auto inline_abi = grammar_abi_version({LanguageId::markdown, true});
    ASSERT_TRUE(inline_abi);
    EXPECT_EQ(grammar_entry_point({LanguageId::markdown, true}), "tree_sitter_markdown_inline");
}

TEST(GrammarContract, EveryConfigurationCompiles) {
    SyntaxEngine engine;
    for (LanguageId language : all_languages()) {
        SCOPED_TRACE(language_display_name(language));
        const auto analysis = run_syntax_analysis(engine, language, "x\n");
        ASSERT_TRUE(analysis) << analysis.error().message();
        EXPECT_EQ(engine.has_cached_configuration(language), has_grammar(language));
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

TEST(GrammarContract, FoldKindsExistInTheirGrammars) {
    for (LanguageId language : all_languages()) {
        if (!has_grammar(language)) continue;
        SCOPED_TRACE(language_display_name(language));
        std::set<std::string> absent;
        for (std::string_view kind : fold_container_kinds(language))
            if (!grammar_has_node_kind({language}, kind)) absent.emplace(kind);
        const auto expected = fold_kinds_absent.find(language);
        EXPECT_EQ(absent, expected == fold_kinds_absent.end() ? std::set<std::string>{} : expected->second);
    }
}

// The declaring node kinds and the field names that the outline rules look for.
struct OutlineContract {
    LanguageId language;
    std::vector<std::string_view> kinds;
    std::vector<std::string_view> fields;
};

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

TEST(GrammarContract, OutlineKindsAndFieldsExistInTheirGrammars) {
    for (const auto& contract : outline_contracts) {
        SCOPED_TRACE(language_display_name(contract.language));
        ASSERT_TRUE(has_grammar(contract.language));
        for (auto kind : contract.kinds) EXPECT_TRUE(grammar_has_node_kind({contract.language}, kind)) << kind;
        for (auto field : contract.fields) EXPECT_TRUE(grammar_has_field({contract.language}, field)) << field;
    }
}

}  // namespace
}  // namespace quillmark
