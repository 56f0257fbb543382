/*
 * Finds the parts of a syntax tree that can be folded, as regions of bytes and lines. A table
 * lists the foldable node kinds of each language; `FoldCollector` turns it into flags per grammar
 * symbol, so that visiting a node needs no string comparison. `collect_fold_regions` builds the
 * collector, has the tree walk feed it the nodes that meet the given byte runs, and takes the
 * sorted result from `finish`. For a few languages a second table moves the start of a region up
 * to the header above the body.
 */
#include <algorithm>
#include <tuple>
#include <vector>

#include "quillmark/syntax/fold_regions.hpp"
#include "syntax/tree_passes.hpp"

namespace quillmark {

namespace {

using Kinds = std::vector<std::string_view>;

// The node kinds that fold, per language, separated by spaces in the order fold_container_kinds
// gives them. A language without a row folds nothing (Plain text, Raku, User defined).
struct FoldKindsRow {
    LanguageId language;
    std::string_view kinds;
};

// Shared by the C and C++ rows, so a change here affects both. A kind that one of the grammars
// lacks matches none of its symbols, and the collector then has nothing to flag for it.
constexpr std::string_view c_family_kinds =
    "compound_statement field_declaration_list declaration_list enumerator_list initializer_list namespace_definition "
    "preproc_if preproc_ifdef";
constexpr std::string_view script_kinds =
    "statement_block class_body object array arguments interface_body enum_body object_type jsx_element";
constexpr std::string_view json_kinds = "object array";

// The order of the rows does not matter, since `fold_kinds` files them by language id. A second
// row for the same language would add its kinds to those of the first.
constexpr FoldKindsRow fold_kind_rows[] = {
    {LanguageId::ada,
     "package_body package_declaration subprogram_body task_body protected_body record_definition block_statement "
     "case_statement if_statement loop_statement"},
    {LanguageId::assembly, "program block_comment"},
    {LanguageId::auto_it,
     "function_declaration if_statement while_statement do_statement for_to_statement for_in_statement "
     "switch_statement select_statement with_statement region_block block_comment"},
    {LanguageId::batch, "for_stmt if_stmt else_clause parenthesized for_set_group"},
    {LanguageId::bash,
     "function_definition compound_statement if_statement case_statement for_statement while_statement subshell"},
    {LanguageId::c, c_family_kinds},
    {LanguageId::cpp, c_family_kinds},
    {LanguageId::c_make, "function_def macro_def if_condition foreach_loop while_loop block_def"},
    {LanguageId::cobol,
     "identification_division environment_division data_division procedure_division copybook_definition"},
    {LanguageId::common_lisp, "defun list_lit vec_lit"},
    {LanguageId::c_sharp,
     "block declaration_list enum_member_declaration_list initializer_expression switch_body preproc_if "
     "preproc_region"},
    {LanguageId::css, "block rule_set media_statement keyframes_statement"},
    {LanguageId::d,
     "aggregate_body block_statement class_declaration struct_declaration interface_declaration enum_declaration "
     "function_declaration conditional_statement"},
    {LanguageId::dart,
     "block class_body enum_body function_body list_literal map_literal set_or_map_literal switch_statement"},
    {LanguageId::diff, "file_change hunks hunk changes"},
    {LanguageId::dockerfile, "heredoc_block shell_command"},
    {LanguageId::elixir, "do_block anonymous_function stab_clause block map list tuple"},
    {LanguageId::erlang, "function_clause case_expr if_expr receive_expr try_expr list map_expr record_decl"},
    {LanguageId::fortran,
     "program module submodule function subroutine module_procedure interface if_statement where_statement do_loop "
     "derived_type_definition enum_statement"},
    {LanguageId::forth, "word_definition block_comment"},
    {LanguageId::gdscript,
     "class_body class_definition body function_definition constructor_definition enum_definition enumerator_list "
     "if_statement for_statement while_statement match_statement match_body"},
    {LanguageId::go, "block field_declaration_list interface_type literal_value type_switch_statement"},
    {LanguageId::haskell,
     "class_declarations declarations do function instance_declarations list_comprehension record"},
    {LanguageId::html, "element script_element style_element"},
    {LanguageId::ini, "section"},
    {LanguageId::java,
     "block class_body constructor_body enum_body interface_body annotation_type_body switch_block array_initializer"},
    {LanguageId::rust, "block declaration_list field_declaration_list match_block"},
    {LanguageId::json, json_kinds},
    {LanguageId::json5, json_kinds},
    {LanguageId::julia,
     "function_definition macro_definition module_definition struct_definition let_statement for_statement "
     "while_statement if_statement try_statement compound_statement"},
    {LanguageId::kotlin,
     "block class_body enum_class_body function_body lambda_literal when_expression try_expression"},
    {LanguageId::latex,
     "part chapter section subsection subsubsection generic_environment math_environment listing_environment "
     "verbatim_environment"},
    {LanguageId::lua,
     "block do_statement for_statement function_declaration function_definition if_statement repeat_statement "
     "table_constructor while_statement"},
    {LanguageId::makefile,
     "rule define_directive conditional ifeq_directive ifneq_directive ifdef_directive ifndef_directive"},
    {LanguageId::markdown, "section block_quote fenced_code_block indented_code_block list pipe_table"},
    {LanguageId::matlab,
     "block class_definition methods properties enumeration function_definition if_statement for_statement "
     "while_statement switch_statement try_statement"},
    {LanguageId::nim,
     "proc_declaration func_declaration converter_declaration iterator_declaration method_declaration "
     "template_declaration macro_declaration type_section object_type statement_list if when case for while try block "
     "do_block block_comment"},
    {LanguageId::objective_c,
     "class_interface class_implementation compound_statement declaration_list enum_specifier "
     "implementation_definition instance_variables protocol_declaration struct_specifier"},
    {LanguageId::ocaml,
     "structure signature module_definition module_binding module_type_definition class_definition class_binding "
     "class_body_type value_definition let_binding type_definition record_declaration match_expression try_expression "
     "if_expression for_expression while_expression list_expression array_expression record_expression"},
    {LanguageId::pascal,
     "program unit library block blockTr declClass defProc statementCase statementFor statementIf statementRepeat "
     "statementWhile"},
    {LanguageId::perl,
     "block class_statement method_declaration_statement subroutine_declaration_statement conditional_statement "
     "for_statement foreach_statement while_statement"},
    {LanguageId::php, "compound_statement declaration_list enum_declaration_list"},
    {LanguageId::power_shell,
     "script_block statement_block class_statement enum_statement function_statement hash_literal_expression"},
    {LanguageId::properties, "property"},
    {LanguageId::post_script, "array dictionary procedure"},
    {LanguageId::toml, "table table_array_element"},
    {LanguageId::python, "block list dictionary set tuple argument_list"},
    {LanguageId::r,
     "braced_expression function_definition for_statement if_statement repeat_statement while_statement"},
    {LanguageId::ruby, "array begin block body_statement class do_block hash method module singleton_method"},
    {LanguageId::sas, "data_step proc_step proc_sql_step macro_definition macro_do_statement macro_if_statement"},
    {LanguageId::scala, "block case_block enum_body extension_definition template_body"},
    {LanguageId::scheme, "list vector byte_vector"},
    {LanguageId::tcl, "procedure braced_word if foreach while try catch"},
    {LanguageId::java_script, script_kinds},
    {LanguageId::type_script, script_kinds},
    {LanguageId::tsx, script_kinds},
    {LanguageId::sql,
     "create_function create_table create_view create_schema create_type column_definitions function_body select"},
    {LanguageId::swift,
     "protocol_body class_body enum_class_body function_body computed_property do_statement if_statement for_statement "
     "switch_statement while_statement guard_statement switch_entry lambda_literal"},
    {LanguageId::visual_basic,
     "namespace_block module_block class_block structure_block interface_block enum_block method_declaration "
     "property_declaration if_statement select_case_statement for_statement for_each_statement while_statement "
     "do_statement try_statement"},
    {LanguageId::verilog,
     "module_declaration interface_declaration class_declaration package_declaration program_declaration "
     "function_body_declaration task_body_declaration generate_region generate_block seq_block parallel_block "
     "case_statement"},
    {LanguageId::vhdl,
     "entity_declaration architecture_definition package_declaration package_definition component_declaration "
     "configuration_declaration function_body procedure_body process_statement block_statement generate_statement "
     "if_statement case_statement loop_statement record_type_definition"},
    {LanguageId::xml, "element"},
    {LanguageId::yaml, "block_mapping block_sequence flow_mapping flow_sequence block_scalar"},
};

// The table is built on the first call and kept for the life of the program. Its views point into
// the string literals above, so nothing is copied. Language ids index it directly and must
// therefore stay below the number of languages.
const Kinds& fold_kinds(LanguageId language) {
    static const auto table = [] {
        std::vector<Kinds> rows(all_languages().size());
        for (const FoldKindsRow& row : fold_kind_rows) {
            Kinds& kinds = rows[static_cast<std::size_t>(row.language)];
            for (std::string_view rest = row.kinds; !rest.empty();) {
                // For "object array" the first space is at 6: "object" is stored and 7 characters
                // are dropped. In "array" no space is found, so the length 5 stands in for it, and
                // the second `min` keeps the removal from passing the end.
                const std::size_t space = std::min(rest.find(' '), rest.size());
                kinds.push_back(rest.substr(0, space));
                rest.remove_prefix(std::min(space + 1, rest.size()));
            }
        }
        return rows;
    }();
    return table[static_cast<std::size_t>(language)];
}

}  // namespace

// The span refers to the static table, so callers may keep it. It is empty for a language without
// a row.
std::span<const std::string_view> fold_container_kinds(LanguageId language) { return fold_kinds(language); }

// A linear search by name. The collector asks it once per grammar symbol while being built, not
// once per node.
bool is_fold_container_kind(LanguageId language, std::string_view kind) {
    const Kinds& kinds = fold_kinds(language);
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

namespace {

// Compares whole words, so "block" is not found in a list that holds only "block_mapping". An
// empty list holds nothing, which is how a rule without `via` kinds gives no node that flag.
bool has_kind(std::string_view kinds, std::string_view kind) {
    for (std::string_view rest = kinds; !rest.empty();) {
        const std::size_t space = std::min(rest.find(' '), rest.size());
        if (rest.substr(0, space) == kind) return true;
        rest.remove_prefix(std::min(space + 1, rest.size()));
    }
    return false;
}

// Bodies that indentation opens start on the line after their header (a Python `def`, a YAML key,
// a Haskell `class … where`):
// their regions start at the header, so that the header line folds them and stays in sight. A body
// of `bodies` whose parent is a header, or whose parent is a `via` node of a header, belongs to
// that header.
struct HeaderedBodies {
    LanguageId language;
    std::string_view bodies;
    std::string_view via;  // empty: the header is the body's parent
    std::string_view headers;
};

// In the YAML row a `block_mapping` under a `block_node` under a `block_mapping_pair` folds from
// the pair. In the Python row a `block` lies directly under its `if_statement`, so `via` is empty.
constexpr HeaderedBodies headered_bodies[] = {
    {LanguageId::haskell, "class_declarations instance_declarations declarations", "", "class instance haskell"},
    {LanguageId::python, "block", "",
     "function_definition class_definition if_statement elif_clause else_clause for_statement while_statement "
     "try_statement except_clause finally_clause with_statement match_statement case_clause"},
    {LanguageId::yaml, "block_mapping block_sequence flow_mapping flow_sequence block_scalar", "block_node flow_node",
     "block_mapping_pair block_sequence_item"},
};

// Null means that the language's regions start at the folding node itself.
const HeaderedBodies* headered_bodies_of(LanguageId language) {
    for (const HeaderedBodies& rule : headered_bodies)
        if (rule.language == language) return &rule;
    return nullptr;
}

}  // namespace

namespace syntax_detail {

// Among regions on the same lines this is the order of the tree walk (each node before its
// descendants, later siblings before earlier ones): the greater end first, then the smaller start.
bool fold_precedes(const FoldRegion& a, const FoldRegion& b) {
    return std::tie(a.start_line, a.end_line, b.end_byte, a.start_byte) <
           std::tie(b.start_line, b.end_line, a.end_byte, b.start_byte);
}

FoldCollector::FoldCollector(LanguageId language, const TSLanguage* grammar, ByteRuns runs) : runs_(runs) {
    // A table by symbol: a node's kind is then one index away, not a name's hash.
    const HeaderedBodies* rule = headered_bodies_of(language);
    // Without a grammar the table is empty, no symbol has a flag and nothing clears `idle_`.
    const uint32_t count = grammar ? ts_language_symbol_count(grammar) : 0;
    kinds_.assign(count, 0);
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
        if (name == nullptr) continue;
        // The flags are combined because a kind can play several parts: a YAML `block_mapping`
        // both folds and is a body.
        char& kind = kinds_[symbol];
        if (is_fold_container_kind(language, name)) {
            kind |= folds;
            // One folding symbol is enough to make the tree walk worthwhile;
            // `collect_fold_regions` returns early while this is still set.
            idle_ = false;
            // Set only for kinds that also fold, since a body that does not fold has no region
            // whose start could be moved.
            if (rule != nullptr && has_kind(rule->bodies, name)) kind |= body;
        }
        if (rule != nullptr && has_kind(rule->via, name)) kind |= via;
        if (rule != nullptr && has_kind(rule->headers, name)) kind |= header;
    }
    // Chooses between one step and two steps from header to body. `header_of` climbs and `visit`
    // descends by the same flag, and the two must agree on which header owns a body.
    through_via_ = rule != nullptr && !rule->via.empty();
    // When a single run covers the whole text no body can be missed, and `visit` skips its search
    // from the headers.
    whole_ = runs.size() == 1 && runs.front().first == 0 && runs.front().second == whole_text;
}

bool FoldCollector::is(TSNode node, char kind) const {
    const TSSymbol symbol = ts_node_symbol(node);
    // The bound matters for error nodes: tree-sitter gives them the largest symbol number, which
    // lies outside the grammar's own table. They count as no kind at all.
    return symbol < kinds_.size() && (kinds_[symbol] & kind) != 0;
}

bool FoldCollector::meets_runs(std::size_t start, std::size_t end) const {
    // The binary search needs the runs in order and apart. Both comparisons let touching count as
    // meeting: for a run 10..20, a node 20..25 meets it and a node 21..25 does not.
    const auto run = std::ranges::partition_point(runs_, [&](const auto& r) { return r.second < start; });
    return run != runs_.end() && run->first <= end;
}

void FoldCollector::add(TSNode header, TSNode body) {
    const std::uint32_t start_row = ts_node_start_point(header).row;
    const std::uint32_t end_row = ts_node_end_point(body).row;
    // A region within one line would hide nothing, so it is dropped. When a node has no header,
    // `header` and `body` are the same node.
    if (start_row < end_row)
        regions_.push_back({ts_node_start_byte(header), ts_node_end_byte(body), start_row, end_row});
}

// The cursor must stand on `node`, because `header_of` climbs from the cursor's position and not
// from the node.
void FoldCollector::visit(TSNode node, const TSTreeCursor& cursor) {
    if (is(node, folds)) add(is(node, body) ? header_of(cursor, node) : node, node);
    // A body that meets no run is not visited, although its region, which starts at the header,
    // may meet one: it is looked for from the header.
    if (!whole_ && is(node, header)) {
        const auto consider = [&](TSNode child) {
            if (!is(child, folds) || !is(child, body)) return;
            const std::size_t start = ts_node_start_byte(child), end = ts_node_end_byte(child);
            // With a run 0..30, a header starting at 20 and a body 40..90, the body misses the run
            // but the region 20..90 meets it, so it is added here. A body that does meet a run is
            // left to its own visit, which would otherwise add the same region again.
            if (!meets_runs(start, end) && meets_runs(ts_node_start_byte(node), end)) add(node, child);
        };
        const std::uint32_t count = ts_node_child_count(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            const TSNode child = ts_node_child(node, i);
            // Goes down the same path that `header_of` goes up: straight to the children, or
            // through a `via` child to the grandchildren.
            if (!through_via_) {
                consider(child);
            } else if (is(child, via)) {
                const std::uint32_t below = ts_node_child_count(child);
                for (std::uint32_t j = 0; j < below; ++j) consider(ts_node_child(child, j));
            }
        }
    }
}

// The header of a body node, or the node itself when it has none: found by walking the cursor up.
TSNode FoldCollector::header_of(const TSTreeCursor& cursor, TSNode body) const {
    // Climbs on a copy so that the caller's walk keeps its place. The copy owns memory, so each
    // path has to reach the delete below.
    TSTreeCursor up = ts_tree_cursor_copy(&cursor);
    TSNode found = body;
    if (ts_tree_cursor_goto_parent(&up)) {
        TSNode parent = ts_tree_cursor_current_node(&up);
        bool reached = !through_via_;
        // With `via` kinds the parent only links body and header, and the grandparent decides. If
        // either step fails, `found` is still the body, which then folds from its own first line.
        if (through_via_ && is(parent, via) && ts_tree_cursor_goto_parent(&up)) {
            parent = ts_tree_cursor_current_node(&up);
            reached = true;
        }
        if (reached && is(parent, header)) found = parent;
    }
    ts_tree_cursor_delete(&up);
    return found;
}

std::vector<FoldRegion> FoldCollector::finish() {
    // Sorting has to come first, as `unique` removes only neighbours that are equal. The regions
    // are then moved out, so a collector can be finished once.
    std::ranges::sort(regions_, fold_precedes);
    regions_.erase(std::unique(regions_.begin(), regions_.end()), regions_.end());
    return std::move(regions_);
}

std::vector<FoldRegion> collect_fold_regions(LanguageId language, TSNode root, std::size_t from, std::size_t to) {
    // The one run lives on this stack frame, which is long enough because the collector is gone
    // before the call returns.
    const std::pair<std::size_t, std::size_t> run{from, to};
    return collect_fold_regions(language, root, ByteRuns(&run, 1));
}

std::vector<FoldRegion> collect_fold_regions(LanguageId language, TSNode root, ByteRuns runs) {
    FoldCollector folds(language, ts_node_language(root), runs);
    // For a language with nothing to fold this saves walking the tree.
    if (folds.idle()) return {};
    visit_fold_nodes(folds, root, runs, 0, runs.size());
    return folds.finish();
}

}  // namespace syntax_detail
}  // namespace quillmark
