#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "quillmark/syntax/fold_regions.hpp"
#include "syntax/tree_passes.hpp"

namespace quillmark {

namespace {

using Kinds = std::vector<std::string_view>;

const Kinds c_kinds = {"compound_statement", "field_declaration_list", "declaration_list", "enumerator_list",
                       "initializer_list",   "namespace_definition",   "preproc_if",       "preproc_ifdef"};
const Kinds json_kinds = {"object", "array"};
const Kinds js_kinds = {"statement_block", "class_body", "object",      "array",      "arguments",
                        "interface_body",  "enum_body",  "object_type", "jsx_element"};

Kinds make_fold_kinds(LanguageId language) {
    using L = LanguageId;
    switch (language) {
        case L::ada:
            return {"package_body",      "package_declaration", "subprogram_body", "task_body",    "protected_body",
                    "record_definition", "block_statement",     "case_statement",  "if_statement", "loop_statement"};
        case L::assembly:
            return {"program", "block_comment"};
        case L::auto_it:
            return {"function_declaration", "if_statement",     "while_statement",  "do_statement",
                    "for_to_statement",     "for_in_statement", "switch_statement", "select_statement",
                    "with_statement",       "region_block",     "block_comment"};
        case L::batch:
            return {"for_stmt", "if_stmt", "else_clause", "parenthesized", "for_set_group"};
        case L::bash:
            return {"function_definition", "compound_statement", "if_statement", "case_statement",
                    "for_statement",       "while_statement",    "subshell"};
        case L::c:
        case L::cpp:
            return c_kinds;
        case L::c_make:
            return {"function_def", "macro_def", "if_condition", "foreach_loop", "while_loop", "block_def"};
        case L::cobol:
            return {"identification_division", "environment_division", "data_division", "procedure_division",
                    "copybook_definition"};
        case L::common_lisp:
            return {"defun", "list_lit", "vec_lit"};
        case L::c_sharp:
            return {"block",
                    "declaration_list",
                    "enum_member_declaration_list",
                    "initializer_expression",
                    "switch_body",
                    "preproc_if",
                    "preproc_region"};
        case L::css:
            return {"block", "rule_set", "media_statement", "keyframes_statement"};
        case L::d:
            return {"aggregate_body",        "block_statement",  "class_declaration",    "struct_declaration",
                    "interface_declaration", "enum_declaration", "function_declaration", "conditional_statement"};
        case L::dart:
            return {"block",        "class_body",  "enum_body",          "function_body",
                    "list_literal", "map_literal", "set_or_map_literal", "switch_statement"};
        case L::diff:
            return {"file_change", "hunks", "hunk", "changes"};
        case L::dockerfile:
            return {"heredoc_block", "shell_command"};
        case L::elixir:
            return {"do_block", "anonymous_function", "stab_clause", "block", "map", "list", "tuple"};
        case L::erlang:
            return {"function_clause", "case_expr", "if_expr",  "receive_expr",
                    "try_expr",        "list",      "map_expr", "record_decl"};
        case L::fortran:
            return {"program",
                    "module",
                    "submodule",
                    "function",
                    "subroutine",
                    "module_procedure",
                    "interface",
                    "if_statement",
                    "where_statement",
                    "do_loop",
                    "derived_type_definition",
                    "enum_statement"};
        case L::forth:
            return {"word_definition", "block_comment"};
        case L::gdscript:
            return {"class_body",          "class_definition",       "body",
                    "function_definition", "constructor_definition", "enum_definition",
                    "enumerator_list",     "if_statement",           "for_statement",
                    "while_statement",     "match_statement",        "match_body"};
        case L::go:
            return {"block", "field_declaration_list", "interface_type", "literal_value", "type_switch_statement"};
        case L::haskell:
            return {"class_declarations",    "declarations",       "do",    "function",
                    "instance_declarations", "list_comprehension", "record"};
        case L::html:
            return {"element", "script_element", "style_element"};
        case L::ini:
            return {"section"};
        case L::java:
            return {"block",          "class_body",           "constructor_body", "enum_body",
                    "interface_body", "annotation_type_body", "switch_block",     "array_initializer"};
        case L::rust:
            return {"block", "declaration_list", "field_declaration_list", "match_block"};
        case L::json:
        case L::json5:
            return json_kinds;
        case L::julia:
            return {"function_definition", "macro_definition",  "module_definition", "struct_definition",
                    "let_statement",       "for_statement",     "while_statement",   "if_statement",
                    "try_statement",       "compound_statement"};
        case L::kotlin:
            return {"block",          "class_body",      "enum_class_body", "function_body",
                    "lambda_literal", "when_expression", "try_expression"};
        case L::latex:
            return {"part",
                    "chapter",
                    "section",
                    "subsection",
                    "subsubsection",
                    "generic_environment",
                    "math_environment",
                    "listing_environment",
                    "verbatim_environment"};
        case L::lua:
            return {
                "block",        "do_statement",     "for_statement",     "function_declaration", "function_definition",
                "if_statement", "repeat_statement", "table_constructor", "while_statement"};
        case L::makefile:
            return {"rule",
                    "define_directive",
                    "conditional",
                    "ifeq_directive",
                    "ifneq_directive",
                    "ifdef_directive",
                    "ifndef_directive"};
        case L::markdown:
            return {"section", "block_quote", "fenced_code_block", "indented_code_block", "list", "pipe_table"};
        case L::matlab:
            return {"block",           "class_definition",    "methods",      "properties",
                    "enumeration",     "function_definition", "if_statement", "for_statement",
                    "while_statement", "switch_statement",    "try_statement"};
        case L::nim:
            return {"proc_declaration",
                    "func_declaration",
                    "converter_declaration",
                    "iterator_declaration",
                    "method_declaration",
                    "template_declaration",
                    "macro_declaration",
                    "type_section",
                    "object_type",
                    "statement_list",
                    "if",
                    "when",
                    "case",
                    "for",
                    "while",
                    "try",
                    "block",
                    "do_block",
                    "block_comment"};
        case L::objective_c:
            return {"class_interface",    "class_implementation", "compound_statement",
                    "declaration_list",   "enum_specifier",       "implementation_definition",
                    "instance_variables", "protocol_declaration", "struct_specifier"};
        case L::ocaml:
            return {"structure",
                    "signature",
                    "module_definition",
                    "module_binding",
                    "module_type_definition",
                    "class_definition",
                    "class_binding",
                    "class_body_type",
                    "value_definition",
                    "let_binding",
                    "type_definition",
                    "record_declaration",
                    "match_expression",
                    "try_expression",
                    "if_expression",
                    "for_expression",
                    "while_expression",
                    "list_expression",
                    "array_expression",
                    "record_expression"};
        case L::pascal:
            return {"program", "unit",          "library",      "block",       "blockTr",         "declClass",
                    "defProc", "statementCase", "statementFor", "statementIf", "statementRepeat", "statementWhile"};
        case L::perl:
            return {"block",
                    "class_statement",
                    "method_declaration_statement",
                    "subroutine_declaration_statement",
                    "conditional_statement",
                    "for_statement",
                    "foreach_statement",
                    "while_statement"};
        case L::php:
            return {"compound_statement", "declaration_list", "enum_declaration_list"};
        case L::power_shell:
            return {"script_block",   "statement_block",    "class_statement",
                    "enum_statement", "function_statement", "hash_literal_expression"};
        case L::properties:
            return {"property"};
        case L::post_script:
            return {"array", "dictionary", "procedure"};
        case L::toml:
            return {"table", "table_array_element"};
        case L::python:
            return {"block", "list", "dictionary", "set", "tuple", "argument_list"};
        case L::r:
            return {"braced_expression", "function_definition", "for_statement",
                    "if_statement",      "repeat_statement",    "while_statement"};
        case L::ruby:
            return {"array",    "begin", "block",  "body_statement", "class",
                    "do_block", "hash",  "method", "module",         "singleton_method"};
        case L::sas:
            return {"data_step",        "proc_step",          "proc_sql_step",
                    "macro_definition", "macro_do_statement", "macro_if_statement"};
        case L::scala:
            return {"block", "case_block", "enum_body", "extension_definition", "template_body"};
        case L::scheme:
            return {"list", "vector", "byte_vector"};
        case L::tcl:
            return {"procedure", "braced_word", "if", "foreach", "while", "try", "catch"};
        case L::java_script:
        case L::type_script:
        case L::tsx:
            return js_kinds;
        case L::sql:
            return {"create_function", "create_table",       "create_view",   "create_schema",
                    "create_type",     "column_definitions", "function_body", "select"};
        case L::swift:
            return {"protocol_body",   "class_body",   "enum_class_body", "function_body",    "computed_property",
                    "do_statement",    "if_statement", "for_statement",   "switch_statement", "while_statement",
                    "guard_statement", "switch_entry", "lambda_literal"};
        case L::visual_basic:
            return {"namespace_block",       "module_block",         "class_block",
                    "structure_block",       "interface_block",      "enum_block",
                    "method_declaration",    "property_declaration", "if_statement",
                    "select_case_statement", "for_statement",        "for_each_statement",
                    "while_statement",       "do_statement",         "try_statement"};
        case L::verilog:
            return {"module_declaration",    "interface_declaration",
                    "class_declaration",     "package_declaration",
                    "program_declaration",   "function_body_declaration",
                    "task_body_declaration", "generate_region",
                    "generate_block",        "seq_block",
                    "parallel_block",        "case_statement"};
        case L::vhdl:
            return {"entity_declaration", "architecture_definition", "package_declaration",
                    "package_definition", "component_declaration",   "configuration_declaration",
                    "function_body",      "procedure_body",          "process_statement",
                    "block_statement",    "generate_statement",      "if_statement",
                    "case_statement",     "loop_statement",          "record_type_definition"};
        case L::xml:
            return {"element"};
        case L::yaml:
            return {"block_mapping", "block_sequence", "flow_mapping", "flow_sequence", "block_scalar"};
        default:
            return {};
    }
}

const Kinds& fold_kinds(LanguageId language) {
    static const auto table = [] {
        std::vector<Kinds> rows;
        for (LanguageId id : all_languages()) rows.push_back(make_fold_kinds(id));
        return rows;
    }();
    return table[static_cast<std::size_t>(language)];
}

}  // namespace

std::span<const std::string_view> fold_container_kinds(LanguageId language) { return fold_kinds(language); }

bool is_fold_container_kind(LanguageId language, std::string_view kind) {
    const Kinds& kinds = fold_kinds(language);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

namespace syntax_detail {

std::vector<FoldRegion> collect_fold_regions(LanguageId language, TSNode root) {
    std::vector<FoldRegion> regions;
    // Node type names are interned per grammar, so the answer is cached by pointer.
    std::unordered_map<const char*, bool> folds_by_type;
    const auto folds = [&](const char* type) {
        auto [it, inserted] = folds_by_type.try_emplace(type, false);
        if (inserted) it->second = is_fold_container_kind(language, type);
        return it->second;
    };

    std::vector<TSNode> stack{root};
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    while (!stack.empty()) {
        const TSNode node = stack.back();
        stack.pop_back();
        const TSPoint start = ts_node_start_point(node);
        const TSPoint end = ts_node_end_point(node);
        if (start.row < end.row && folds(ts_node_type(node)))
            regions.push_back({ts_node_start_byte(node), ts_node_end_byte(node), start.row, end.row});
        ts_tree_cursor_reset(&cursor, node);
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            do stack.push_back(ts_tree_cursor_current_node(&cursor));
            while (ts_tree_cursor_goto_next_sibling(&cursor));
        }
    }
    ts_tree_cursor_delete(&cursor);

    std::ranges::stable_sort(regions, [](const FoldRegion& a, const FoldRegion& b) {
        return std::tie(a.start_line, a.end_line) < std::tie(b.start_line, b.end_line);
    });
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    return regions;
}

}  // namespace syntax_detail
}  // namespace quillmark
