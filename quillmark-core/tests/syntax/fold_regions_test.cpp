// The node kinds that fold in each language, row by row.
#include "quillmark/syntax/fold_regions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {
namespace {

// Splits at single spaces and returns views into the argument, so the text must outlive the
// result, as the table's literals do. An empty text gives an empty list and a space at the end
// adds no word, but two spaces in a row would give an empty word between them and fail the
// comparison below.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        // When no space is left, find returns npos; the minimum turns that into the end of the
        // text, so the last word is taken whole.
        const std::size_t space = std::min(text.find(' '), text.size());
        out.push_back(text.substr(0, space));
        // Drops the word and its space: "if_stmt else_clause" first loses 8 characters. The last
        // word then has 11 characters and no space after it, so space + 1 would be 12, more than
        // remove_prefix may be given.
        text.remove_prefix(std::min(space + 1, text.size()));
    }
    return out;
}

// A change to the kinds a language folds has to be made in this table too, or the comparison
// fails. The rows are checked language by language, then the number of rows, then a few lookups
// that must find nothing.
TEST(FoldKinds, EveryLanguageFoldsExactlyItsListedKinds) {
    // The key is the numeric value of a LanguageId, so inserting or moving an enumerator shifts
    // rows onto the wrong language. The kinds stand in the order fold_container_kinds returns
    // them. Long rows are adjacent literals, which are joined with nothing between them, so a
    // piece that another follows must end in a space: without it, block_statement and
    // case_statement in row 1 would become one word. There is no row 49, so a language with that
    // value is expected to fold nothing.
    const std::map<int, std::string_view> table = {
        {1,
         "package_body package_declaration subprogram_body task_body protected_body record_definition block_statement "
         "case_statement if_statement loop_statement"},
        {2, "program block_comment"},
        {3,
         "function_declaration if_statement while_statement do_statement for_to_statement for_in_statement "
         "switch_statement select_statement with_statement region_block block_comment"},
        {4, "for_stmt if_stmt else_clause parenthesized for_set_group"},
        {5,
         "function_definition compound_statement if_statement case_statement for_statement while_statement subshell"},
        {6,
         "compound_statement field_declaration_list declaration_list enumerator_list initializer_list "
         "namespace_definition preproc_if preproc_ifdef"},
        {7, "function_def macro_def if_condition foreach_loop while_loop block_def"},
        {8, "identification_division environment_division data_division procedure_division copybook_definition"},
        {9, "defun list_lit vec_lit"},
        {10,
         "block declaration_list enum_member_declaration_list initializer_expression switch_body preproc_if "
         "preproc_region"},
        {11,
         "compound_statement field_declaration_list declaration_list enumerator_list initializer_list "
         "namespace_definition preproc_if preproc_ifdef"},
        {12, "block rule_set media_statement keyframes_statement"},
        {13,
         "aggregate_body block_statement class_declaration struct_declaration interface_declaration enum_declaration "
         "function_declaration conditional_statement"},
        {14, "block class_body enum_body function_body list_literal map_literal set_or_map_literal switch_statement"},
        {15, "file_change hunks hunk changes"},
        {16, "heredoc_block shell_command"},
        {17, "do_block anonymous_function stab_clause block map list tuple"},
        {18, "function_clause case_expr if_expr receive_expr try_expr list map_expr record_decl"},
        {19,
         "program module submodule function subroutine module_procedure interface if_statement where_statement do_loop "
         "derived_type_definition enum_statement"},
        {20, "word_definition block_comment"},
        {21,
         "class_body class_definition body function_definition constructor_definition enum_definition enumerator_list "
         "if_statement for_statement while_statement match_statement match_body"},
        {22, "block field_declaration_list interface_type literal_value type_switch_statement"},
        {23, "class_declarations declarations do function instance_declarations list_comprehension record"},
        {24, "element script_element style_element"},
        {25, "section"},
        {26,
         "block class_body constructor_body enum_body interface_body annotation_type_body switch_block "
         "array_initializer"},
        {27, "block declaration_list field_declaration_list match_block"},
        {28, "object array"},
        {29, "object array"},
        {30,
         "function_definition macro_definition module_definition struct_definition let_statement for_statement "
         "while_statement if_statement try_statement compound_statement"},
        {31, "block class_body enum_class_body function_body lambda_literal when_expression try_expression"},
        {32,
         "part chapter section subsection subsubsection generic_environment math_environment listing_environment "
         "verbatim_environment"},
        {33,
         "block do_statement for_statement function_declaration function_definition if_statement repeat_statement "
         "table_constructor while_statement"},
        {34, "rule define_directive conditional ifeq_directive ifneq_directive ifdef_directive ifndef_directive"},
        {35, "section block_quote fenced_code_block indented_code_block list pipe_table"},
        {36,
         "block class_definition methods properties enumeration function_definition if_statement for_statement "
         "while_statement switch_statement try_statement"},
        {37,
         "proc_declaration func_declaration converter_declaration iterator_declaration method_declaration "
         "template_declaration macro_declaration type_section object_type statement_list if when case for while try "
         "block do_block block_comment"},
        {38,
         "class_interface class_implementation compound_statement declaration_list enum_specifier "
         "implementation_definition instance_variables protocol_declaration struct_specifier"},
        {39,
         "structure signature module_definition module_binding module_type_definition class_definition class_binding "
         "class_body_type value_definition let_binding type_definition record_declaration match_expression "
         "try_expression if_expression for_expression while_expression list_expression array_expression "
         "record_expression"},
        {40,
         "program unit library block blockTr declClass defProc statementCase statementFor statementIf statementRepeat "
         "statementWhile"},
        {41,
         "block class_statement method_declaration_statement subroutine_declaration_statement conditional_statement "
         "for_statement foreach_statement while_statement"},
        {42, "compound_statement declaration_list enum_declaration_list"},
        {43, "script_block statement_block class_statement enum_statement function_statement hash_literal_expression"},
        {44, "property"},
        {45, "array dictionary procedure"},
        {46, "table table_array_element"},
        {47, "block list dictionary set tuple argument_list"},
        {48, "braced_expression function_definition for_statement if_statement repeat_statement while_statement"},
        {50, "array begin block body_statement class do_block hash method module singleton_method"},
        {51, "data_step proc_step proc_sql_step macro_definition macro_do_statement macro_if_statement"},
        {52, "block case_block enum_body extension_definition template_body"},
        {53, "list vector byte_vector"},
        {54, "procedure braced_word if foreach while try catch"},
        {55, "statement_block class_body object array arguments interface_body enum_body object_type jsx_element"},
        {56,
         "create_function create_table create_view create_schema create_type column_definitions function_body select"},
        {57,
         "protocol_body class_body enum_class_body function_body computed_property do_statement if_statement "
         "for_statement switch_statement while_statement guard_statement switch_entry lambda_literal"},
        {58, "statement_block class_body object array arguments interface_body enum_body object_type jsx_element"},
        {59, "statement_block class_body object array arguments interface_body enum_body object_type jsx_element"},
        {60,
         "namespace_block module_block class_block structure_block interface_block enum_block method_declaration "
         "property_declaration if_statement select_case_statement for_statement for_each_statement while_statement "
         "do_statement try_statement"},
        {61,
         "module_declaration interface_declaration class_declaration package_declaration program_declaration "
         "function_body_declaration task_body_declaration generate_region generate_block seq_block parallel_block "
         "case_statement"},
        {62,
         "entity_declaration architecture_definition package_declaration package_definition component_declaration "
         "configuration_declaration function_body procedure_body process_statement block_statement generate_statement "
         "if_statement case_statement loop_statement record_type_definition"},
        {63, "element"},
        {64, "block_mapping block_sequence flow_mapping flow_sequence block_scalar"},
    };
    // The loop starts from the languages and not from the table, so a newly added language is
    // checked even when it has no row yet.
    for (LanguageId language : all_languages()) {
        // Names the language in any failure of this round; the kinds alone would not tell, since
        // several rows are identical.
        SCOPED_TRACE(language_display_name(language));
        const auto row = table.find(static_cast<int>(language));
        // A missing row means an empty list, not a skipped check: a language that gains fold kinds
        // without a row here fails.
        const auto expected = row == table.end() ? std::vector<std::string_view>{} : words(row->second);
        const auto kinds = fold_container_kinds(language);
        // Both sides become vectors of the same type so that they can be compared and printed.
        // Order and repeats count, so the same kinds in another order fail too.
        EXPECT_EQ(std::vector<std::string_view>(kinds.begin(), kinds.end()), expected);
        // The lookup by name has to agree with the list. This covers only kinds that should be
        // found; those that should not be are tried after the loop.
        for (std::string_view kind : expected) EXPECT_TRUE(is_fold_container_kind(language, kind)) << kind;
    }
    // The keys run from 1 to 64 without 49. A std::map built from a list silently keeps just one
    // entry for a repeated key, so a mistyped number that matches another row shows up here as a
    // smaller count.
    EXPECT_EQ(table.size(), 63u);
    // Many other rows list block, so this and the next check show that the answer depends on the
    // language and does not come from one set shared by them all.
    EXPECT_FALSE(is_fold_container_kind(LanguageId::raku, "block"));
    EXPECT_FALSE(is_fold_container_kind(LanguageId::plain_text, "block"));
    // Names are compared exactly: one capital letter is enough to miss.
    EXPECT_FALSE(is_fold_container_kind(LanguageId::c, "Compound_statement"));
}

// Regions on the same lines come as the tree walk meets them: the enclosing one first.
TEST(FoldKinds, RegionsOnTheSameLinesKeepTheWalkOrder) {
    SyntaxEngine engine;
    const auto analysis = run_syntax_analysis(engine, LanguageId::c, "void f() {{ int a;\n}}\n");
    ASSERT_TRUE(analysis);
    // The checks below index both entries, so a wrong count has to end the test here; EXPECT_EQ
    // would carry on and could read past the end of the vector.
    ASSERT_EQ(analysis->folds.size(), 2u);
    // Only the bytes tell the two regions apart. The enclosing one starts earlier and ends later,
    // so both comparisons fail if the inner block comes first.
    EXPECT_LT(analysis->folds[0].start_byte, analysis->folds[1].start_byte);
    EXPECT_GT(analysis->folds[0].end_byte, analysis->folds[1].end_byte);
}

}  // namespace
}  // namespace quillmark
