// Function List symbols from syntax trees. A table says, per language, which node kinds declare
// something, what kind of symbol each is (some kinds depend on the node's context) and which node
// holds the name; a common cleanup turns the name node's text into the symbol's name.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "quillmark/base/unicode_text.hpp"
#include "syntax/tree_passes.hpp"

namespace quillmark {

// The label is looked up by the enumerator's numeric value, so the list must keep the order in
// which OutlineSymbolKind declares its kinds. Too many labels would not compile, but too few would
// leave empty ones at the end, so a new kind needs its label at the matching position.
std::string_view outline_symbol_kind_label(OutlineSymbolKind kind) {
    static constexpr std::string_view labels[outline_symbol_kind_count] = {
        "Function", "Method",  "Class",    "Struct",    "Enum",    "Trait", "Module",  "Constant", "Type",    "Macro",
        "Table",    "Element", "Selector", "Interface", "Heading", "Stage", "Section", "Target",   "Property"};
    return labels[static_cast<std::size_t>(kind)];
}

namespace syntax_detail {

namespace {

using K = OutlineSymbolKind;
using L = LanguageId;

// The navigation helpers are static and turn tree-sitter's null nodes into nullopt, so that steps
// can be chained and a missing node ends the chain. Only reading a node's text needs an instance.
// The text cursor is borrowed and must outlive the Tree.
struct Tree {
    TextCursor& text;

    // The null test comes first because a null node has no type to read. Comparing with a
    // string_view compares the characters, not the pointers.
    static bool is(TSNode node, std::string_view kind) { return !ts_node_is_null(node) && ts_node_type(node) == kind; }
    static std::optional<TSNode> nonnull(TSNode node) {
        return ts_node_is_null(node) ? std::nullopt : std::optional(node);
    }
    // The length is passed along with the name, so the view need not end in a null character.
    static std::optional<TSNode> field(TSNode node, std::string_view name) {
        return nonnull(ts_node_child_by_field_name(node, name.data(), static_cast<uint32_t>(name.size())));
    }
    static std::optional<TSNode> named_child(TSNode node, uint32_t n) {
        if (n >= ts_node_named_child_count(node)) return std::nullopt;
        return nonnull(ts_node_named_child(node, n));
    }
    // Looks at direct named children only and returns the earliest match. Use deep when the wanted
    // node may lie further down.
    static std::optional<TSNode> first(TSNode node, std::string_view kind) {
        const uint32_t count = ts_node_named_child_count(node);
        for (uint32_t i = 0; i < count; ++i) {
            const TSNode child = ts_node_named_child(node, i);
            if (is(child, kind)) return child;
        }
        return std::nullopt;
    }
    // Pushes the named children of `node` onto `pending`, the last first, so that they come off in
    // order; `skip` matches children that are not to come again.
    template <class Skip>
    static void push_named_children(TSNode node, std::vector<TSNode>& pending, Skip skip) {
        // Remembers where this node's children start on the list, so that only they are reversed
        // and older entries keep their place. With A pending and children x and y, the list
        // becomes A, y, x, and x comes off next.
        const std::size_t first = pending.size();
        TSTreeCursor cursor = ts_tree_cursor_new(node);
        for (bool more = ts_tree_cursor_goto_first_child(&cursor); more;
             more = ts_tree_cursor_goto_next_sibling(&cursor)) {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_is_named(child) && !skip(child)) pending.push_back(child);
        }
        // The cursor owns memory of its own, which has to be released here once the siblings have
        // been walked.
        ts_tree_cursor_delete(&cursor);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
    // The searches below keep their nodes still to visit on a list of their own: a document can nest
    // deeper than a thread's stack would recurse.
    static std::optional<TSNode> deep(TSNode node, std::string_view kind) {
        std::vector<TSNode> pending{node};
        while (!pending.empty()) {
            const TSNode next = pending.back();
            pending.pop_back();
            // Testing a node as it comes off the list gives a pre-order search: an outer match
            // wins over one inside it, and an earlier subtree is finished before a later one
            // begins.
            if (is(next, kind)) return next;
            push_named_children(next, pending, [](TSNode) { return false; });
        }
        return std::nullopt;
    }
    static bool ancestor(TSNode node, std::span<const std::string_view> kinds) {
        // The climb starts at the parent, so the node itself does not count, and it goes on to the
        // root. Any enclosing level is enough: a Python function nested in a method still has
        // class_definition above it.
        for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up))
            if (std::ranges::find(kinds, std::string_view(ts_node_type(up))) != kinds.end()) return true;
        return false;
    }
    // The first identifier through a node's name, then its declarator, then its other named
    // children in order, each searched the same way (a name or declarator that held none is not
    // searched again among the children).
    static std::optional<TSNode> identifier_search(TSNode node) {
        static constexpr std::string_view identifiers[] = {"identifier",      "field_identifier",
                                                           "type_identifier", "namespace_identifier",
                                                           "operator_name",   "destructor_name"};
        std::vector<TSNode> pending{node};
        while (!pending.empty()) {
            const TSNode next = pending.back();
            pending.pop_back();
            // The test covers the starting node too, so a declarator that is already a plain
            // identifier is returned at once.
            for (auto kind : identifiers)
                if (is(next, kind)) return next;
            const auto name = field(next, "name");
            const auto declarator = field(next, "declarator");
            // Nodes are compared by identity, not by kind or text. A child with the same text as
            // the name but at another place is therefore still searched.
            const auto searched = [&](TSNode child) {
                return (name && ts_node_eq(child, *name)) || (declarator && ts_node_eq(child, *declarator));
            };
            push_named_children(next, pending, searched);
            // The list is last in, first out, so the pushes run in reverse of the search order:
            // children, then declarator, then name. When one node fills both fields it is pushed
            // once, as the name.
            if (declarator && !(name && ts_node_eq(*declarator, *name))) pending.push_back(*declarator);
            if (name) pending.push_back(*name);
        }
        return std::nullopt;
    }
    // Only the node's own bytes are copied out of the text.
    std::string text_of(TSNode node) const {
        std::string copy;
        // The result is a string with its own bytes, so it remains valid after the local buffer is
        // gone.
        return std::string(text.range(ts_node_start_byte(node), ts_node_end_byte(node), copy));
    }
    std::string lower_text(TSNode node) const { return ascii_lower(text_of(node)); }
};

// ---- The rules

// One step from a node to another: a field; the first named child of a kind; the node itself or its
// first named descendant of a kind; the n-th named child; the search for an identifier through
// names and declarators; or a field when the node has it (else the node stays).
struct Step {
    enum class Op : std::uint8_t { field, first, deep, child, identifier, field_if_any };
    Op op;
    // Holds a field name or a node kind and stays empty for child and identifier. It is a view, so
    // the text must outlive the rule, as the string literals in the table do.
    std::string_view what;
    // Read for child alone, where it counts named children from 0.
    std::uint32_t index = 0;
};
// Steps taken in turn from the declaring node; no steps is the node itself.
using Way = std::vector<Step>;

// These builders each return a Way, so a table row can state a path directly or join several with
// then. A Way has one step here, or none in the case of self.
Way field(std::string_view name) { return {{Step::Op::field, name}}; }
Way first(std::string_view kind) { return {{Step::Op::first, kind}}; }
Way deep(std::string_view kind) { return {{Step::Op::deep, kind}}; }
Way child(std::uint32_t index) { return {{Step::Op::child, {}, index}}; }
Way identifier() { return {{Step::Op::identifier}}; }
Way field_if_any(std::string_view name) { return {{Step::Op::field_if_any, name}}; }
// An empty Way makes follow return the declaring node. As the last entry of a name list it is a
// fallback that cannot fail, and the whole node's text becomes the name.
Way self() { return {}; }
// Joins two paths, the second starting where the first ended. For example,
// then(field("declarator"), deep("qualified_identifier")) goes to the declarator and searches for
// the qualified name only within it.
Way then(Way way, const Way& next) {
    way.insert(way.end(), next.begin(), next.end());
    return way;
}

// A test on the declaring node's context. With a kind, the symbol takes that kind when the test
// holds; without one, the node declares nothing unless it holds.
struct Check {
    enum class Test : std::uint8_t { inside, not_inside, exists, type_is, text_is, lower_text_is };
    Test test;
    Way at;                                // the node tested, from the declaring node (not for inside)
    // Matching any one of the values is enough. They are views, so they need text that lives as
    // long as the table.
    std::vector<std::string_view> values;  // ancestor kinds, node kinds or texts
    std::optional<OutlineSymbolKind> kind;
};

// The kind defaults to method because the usual use is a function rule whose symbol becomes a
// method inside a class body. As a kind is always set, failing this check never rejects the node.
Check inside(std::vector<std::string_view> kinds, OutlineSymbolKind kind = K::method) {
    return {Check::Test::inside, {}, std::move(kinds), kind};
}
// Carries no kind, so it is a condition: a node with such an ancestor declares nothing.
Check not_inside(std::string_view kind) { return {Check::Test::not_inside, {}, {kind}, std::nullopt}; }
// Without a kind this requires that the path reach a node, and otherwise the rule yields nothing.
// With a kind it is a choice, as in the OCaml row, where a let_binding with a parameter becomes a
// function instead of a constant.
Check exists(Way at, std::optional<OutlineSymbolKind> kind = std::nullopt) {
    return {Check::Test::exists, std::move(at), {}, kind};
}
Check type_is(Way at, std::vector<std::string_view> kinds, std::optional<OutlineSymbolKind> kind = std::nullopt) {
    return {Check::Test::type_is, std::move(at), std::move(kinds), kind};
}
Check text_is(Way at, std::vector<std::string_view> texts, std::optional<OutlineSymbolKind> kind = std::nullopt) {
    return {Check::Test::text_is, std::move(at), std::move(texts), kind};
}
// Only the node's text is lower-cased before the comparison, so the texts given here must already
// be in lower case or they can never match.
Check lower_text_is(Way at, std::vector<std::string_view> texts, OutlineSymbolKind kind) {
    return {Check::Test::lower_text_is, std::move(at), std::move(texts), kind};
}

using NameFinder = std::optional<TSNode> (*)(TSNode node, const Tree& tree);

// Table rows fill this aggregate by position or by designated names, so moving a field would
// change the meaning of the positional rows. A row that stops after the kind looks for its name in
// the "name" field and has no checks.
struct OutlineRule {
    std::vector<std::string_view> node_kinds;
    OutlineSymbolKind kind;
    // Where the name is: the first way that reaches a node, or a finder of its own.
    std::vector<Way> name = {field("name")};
    std::vector<Check> checks = {};
    // The kind comes only from the checks: without one that holds, the node declares nothing.
    bool kind_from_checks = false;
    // When set, this finder replaces the list of ways entirely; there is no fallback to them if it
    // finds nothing. It is a plain function pointer, so it can carry no state.
    NameFinder find_name = nullptr;
};

// An element with an id attribute (HTML and XML): the attribute's value node.
std::optional<TSNode> element_id(const Tree& t, TSNode node, std::initializer_list<std::string_view> tag_kinds,
                                 std::string_view attribute_kind, bool html) {
    // The tag has to be the first named child. An element that starts with anything else has no id
    // here and yields no symbol.
    const auto tag = Tree::named_child(node, 0);
    if (!tag || std::find(tag_kinds.begin(), tag_kinds.end(), std::string_view(ts_node_type(*tag))) == tag_kinds.end())
        return std::nullopt;
    const uint32_t count = ts_node_named_child_count(*tag);
    for (uint32_t i = 0; i < count; ++i) {
        const TSNode attribute = ts_node_named_child(*tag, i);
        if (!Tree::is(attribute, attribute_kind)) continue;
        const auto name = Tree::named_child(attribute, 0);
        // An attribute without a readable name ends the search, so attributes after it are not
        // looked at.
        if (!name) return std::nullopt;
        // The attribute name is lower-cased first, so ID and Id count as well, for XML as for
        // HTML.
        if (t.lower_text(*name) != "id") continue;
        auto value = Tree::named_child(attribute, 1);
        // Steps into the quoted value so that the symbol's range leaves the quotes out. If there
        // is no inner node, as for id="", the quoted node is kept; clean_name then reduces its
        // text to nothing and visit drops the symbol.
        if (value && html && Tree::is(*value, "quoted_attribute_value"))
            if (auto inner = Tree::named_child(*value, 0)) value = inner;
        // The first id attribute decides. If it has no value, this is empty and the element
        // declares nothing.
        return value;
    }
    return std::nullopt;
}

std::optional<TSNode> html_element_id(TSNode node, const Tree& t) {
    return element_id(t, node, {"start_tag", "self_closing_tag"}, "attribute", true);
}

// Passes false for html, so the value node is used as it stands. Quotes that belong to it stay in
// the symbol's range, and clean_name takes them off the name.
std::optional<TSNode> xml_element_id(TSNode node, const Tree& t) {
    return element_id(t, node, {"STag", "EmptyElemTag"}, "Attribute", false);
}

// `def name(…)`, `defmodule Name`…: the defined name is the first argument, or the callee in it.
std::optional<TSNode> elixir_defined_name(TSNode node, const Tree&) {
    const auto arguments = Tree::first(node, "arguments");
    if (!arguments) return std::nullopt;
    const auto x = Tree::named_child(*arguments, 0);
    if (!x) return std::nullopt;
    // In `def add(a, b)` the first argument is itself a call, and its target is the name add.
    if (Tree::is(*x, "call")) return Tree::field(*x, "target");
    // A module name is taken whole, so `defmodule Foo.Bar` gives Foo.Bar, not one of its parts.
    if (Tree::is(*x, "alias")) return x;
    // Covers forms that wrap the name, such as `def add(a) when a > 0`: the first identifier in
    // pre-order is add, ahead of the guard's own. If there is no identifier at all, the argument
    // itself serves as the name.
    if (auto identifier = Tree::deep(*x, "identifier")) return identifier;
    return x;
}

std::vector<OutlineRule> c_family_rules(LanguageId language) {
    // Stays empty for C, so its function definitions keep the kind function.
    std::vector<Check> function_checks;
    // C++ functions inside a class or defined with a qualified name are methods.
    if (language == L::cpp)
        function_checks = {inside({"class_specifier", "struct_specifier"}),
                           exists(then(field("declarator"), deep("qualified_identifier")), K::method)};
    // A function definition has no name field of its own, so the second way searches its
    // declarator. For `int *f(int x)` it passes through the pointer and function declarators to f.
    // For `void A::b()` it prefers the qualified name's own name field and finds b.
    const std::vector<Way> name = {field("name"), then(field("declarator"), identifier())};
    return {
        {{"function_definition"}, K::function, name, function_checks},
        {{"class_specifier"}, K::class_, name},
        {{"struct_specifier", "union_specifier"}, K::struct_, name},
        {{"enum_specifier"}, K::enum_, name},
        {{"namespace_definition"}, K::module, name},
        {{"alias_declaration", "type_definition"}, K::type, name},
    };
}

// Shared by the JavaScript, TypeScript and TSX rows. The check on variable_declarator has no kind
// and so acts as a condition: `const f = () => 1` declares the function f, while `const n = 1`
// declares nothing.
std::vector<OutlineRule> script_rules() {
    return {
        {{"function_declaration", "generator_function_declaration", "function_signature"}, K::function},
        {{"method_definition", "method_signature", "abstract_method_signature"}, K::method},
        {{"class_declaration", "abstract_class_declaration"}, K::class_},
        {{"interface_declaration"}, K::interface},
        {{"enum_declaration"}, K::enum_},
        {{"type_alias_declaration"}, K::type},
        {{"internal_module", "module"}, K::module},
        {{"variable_declarator"},
         K::function,
         {field("name")},
         {type_is(field("value"), {"arrow_function", "function_expression"})}},
    };
}

// One row of the table. A row may have strip characters but no rules, in which case the collector
// stays idle, just as for a language without a row.
struct LanguageOutline {
    LanguageId language;
    std::vector<OutlineRule> rules;
    // Characters cleared from the start and from the end of names, after quotes and brackets.
    std::string_view strip_front = {};
    // Like strip_front, this is a set of single characters, not a suffix. Characters come off the
    // end for as long as the last one belongs to the set.
    std::string_view strip_back = {};
};

// Languages without a row have no outline: those without a grammar in this build, and JSON.
const std::vector<LanguageOutline>& outline_table() {
    // Built on first use and never changed or destroyed before the program ends. That matters
    // because outline_of and the collectors keep pointers to its rows and rules. Within a row the
    // order of rules counts: a node kind listed in two of them would use the first. Within a rule
    // the order of name ways and of checks with a kind counts too.
    static const std::vector<LanguageOutline> table = {
        {L::bash, {{{"function_definition"}, K::function}}},
        {L::lua, {{{"function_declaration"}, K::function}}},
        {L::batch, {{{"label"}, K::function, {self()}}}, ":"},
        {L::c, c_family_rules(L::c)},
        {L::cpp, c_family_rules(L::cpp)},
        {L::cobol,
         {
             {{"program_name"}, K::module, {field("name"), self()}},
             {{"section_header"}, K::section, {field("name"), self()}},
             {{"paragraph_header"}, K::function, {field("name"), self()}},
         }},
        {L::common_lisp,
         {
             {.node_kinds = {"list_lit"},
              .kind = K::function,
              .name = {child(1)},
              .checks = {lower_text_is(child(0), {"defclass"}, K::class_),
                         lower_text_is(child(0), {"defstruct"}, K::struct_),
                         lower_text_is(child(0), {"defpackage"}, K::module),
                         lower_text_is(child(0), {"deftype"}, K::type),
                         lower_text_is(child(0), {"defconstant", "defparameter", "defvar"}, K::constant)},
              .kind_from_checks = true},
             {{"defun_header"},
              K::function,
              {field("function_name")},
              {exists(field("keyword")), lower_text_is(field("keyword"), {"defmacro"}, K::macro),
               lower_text_is(field("keyword"), {"defmethod", "defgeneric"}, K::method)}},
         }},
        {L::c_sharp,
         {
             {{"method_declaration", "constructor_declaration", "destructor_declaration", "operator_declaration",
               "conversion_operator_declaration"},
              K::method},
             {{"class_declaration", "record_declaration"}, K::class_},
             {{"struct_declaration"}, K::struct_},
             {{"interface_declaration"}, K::interface},
             {{"enum_declaration"}, K::enum_},
             {{"namespace_declaration", "file_scoped_namespace_declaration"}, K::module},
             {{"delegate_declaration"}, K::type},
         }},
        {L::css, {{{"rule_set"}, K::selector, {first("selectors")}}}},
        {L::d,
         {
             {{"module_declaration"}, K::module, {first("module_fqn")}},
             {{"class_declaration"}, K::class_, {first("identifier")}},
             {{"struct_declaration"}, K::struct_, {first("identifier")}},
             {{"interface_declaration"}, K::interface, {first("identifier")}},
             {{"enum_declaration"}, K::enum_, {first("identifier")}},
             {{"function_declaration"}, K::function, {first("identifier")}, {inside({"aggregate_body"})}},
         }},
        {L::dart,
         [] {
             // The ways are tried in order: the name field comes first, and a direct child of one
             // of the two identifier kinds is used only when that field is missing.
             const std::vector<Way> name = {field("name"), first("identifier"), first("type_identifier")};
             return std::vector<OutlineRule>{
                 {{"class_definition"}, K::class_, name},
                 {{"enum_declaration"}, K::enum_, name},
                 {{"extension_declaration", "extension_type_declaration", "type_alias"}, K::type, name},
                 {{"mixin_declaration"}, K::trait, name},
                 {{"function_signature"}, K::function, name, {inside({"class_body"})}},
                 {{"constructor_signature", "factory_constructor_signature"}, K::method, name},
             };
         }()},
        {L::elixir,
         {{.node_kinds = {"call"},
           .kind = K::function,
           .checks = {text_is(field("target"), {"defmodule"}, K::module),
                      text_is(field("target"), {"defprotocol"}, K::interface),
                      text_is(field("target"), {"defimpl"}, K::type),
                      text_is(field("target"), {"def", "defp"}, K::function),
                      text_is(field("target"), {"defmacro", "defmacrop"}, K::macro)},
           .kind_from_checks = true,
           .find_name = elixir_defined_name}}},
        {L::gdscript,
         {
             {{"class_definition", "class_name_statement"}, K::class_},
             {{"function_definition"}, K::function, {field("name")}, {inside({"class_body"})}},
             {{"signal_statement"}, K::function},
             {{"enum_definition"}, K::enum_},
         }},
        {L::go,
         {
             {{"function_declaration"}, K::function},
             {{"method_declaration"}, K::method},
             {{"type_spec"},
              K::type,
              {field("name")},
              {type_is(field("type"), {"struct_type"}, K::struct_),
               type_is(field("type"), {"interface_type"}, K::interface)}},
         }},
        {L::haskell,
         [] {
             // The second way serves nodes that have no name field but hold a module_id as a
             // direct child.
             const std::vector<Way> name = {field("name"), first("module_id")};
             return std::vector<OutlineRule>{
                 {{"module"}, K::module, name},
                 {{"function", "linear_function"}, K::function, name},
                 {{"data_type", "newtype", "type_synomym"}, K::type, name},
                 {{"class"}, K::class_, name},
             };
         }()},
        {L::html,
         {{.node_kinds = {"element", "script_element", "style_element"},
           .kind = K::element,
           .find_name = html_element_id}}},
        {L::java,
         {
             {{"method_declaration", "constructor_declaration"}, K::method},
             {{"class_declaration", "record_declaration", "annotation_type_declaration"}, K::class_},
             {{"interface_declaration"}, K::interface},
             {{"enum_declaration"}, K::enum_},
             {{"module_declaration"}, K::module},
         }},
        {L::rust,
         {
             {{"function_item"}, K::function, {field("name")}, {inside({"impl_item"})}},
             {{"struct_item"}, K::struct_},
             {{"enum_item"}, K::enum_},
             {{"trait_item"}, K::trait},
             {{"mod_item"}, K::module},
             {{"const_item", "static_item"}, K::constant},
             {{"type_item"}, K::type},
             {{"macro_definition"}, K::macro},
         }},
        {L::json5, {{{"member"}, K::property}}},
        {L::julia,
         {
             {{"function_definition"}, K::function, {deep("identifier")}},
             {{"macro_definition"}, K::macro, {deep("macro_identifier"), deep("identifier")}},
             {{"module_definition"}, K::module},
             {{"struct_definition"}, K::struct_, {deep("identifier")}},
             {{"abstract_definition", "primitive_definition"}, K::type, {deep("identifier")}},
         },
         "@"},
        {L::kotlin,
         {
             {{"function_declaration"}, K::function, {field("name"), first("identifier")}, {inside({"class_body"})}},
             {{"class_declaration"}, K::class_, {field("name"), first("identifier")}},
             {{"object_declaration", "companion_object"}, K::module, {field("name"), first("identifier")}},
         }},
        {L::latex,
         {
             {{"part", "chapter", "section", "subsection", "subsubsection"},
              K::heading,
              {then(field("text"), deep("text"))}},
             {{"new_command_definition", "old_command_definition"}, K::macro, {field("declaration")}},
             {{"let_command_definition"}, K::macro, {field("left")}},
             {{"environment_definition"}, K::section},
         },
         "{}",
         "{}"},
        {L::makefile, {{{"rule"}, K::target, {field("target"), first("targets")}}}},
        {L::markdown, {{{"atx_heading", "setext_heading"}, K::heading, {field("heading_content")}}}},
        {L::matlab,
         {
             {{"class_definition"}, K::class_},
             {{"function_definition"}, K::function, {field("name")}, {inside({"class_definition"})}},
         }},
        {L::objective_c,
         [] {
             // Later ways apply only when the earlier ones reach nothing. The third goes through
             // the first keyword_declarator alone, so the name does not join several keyword
             // parts. The last searches the declarator, as the C rules do.
             const std::vector<Way> name = {field("name"), first("identifier"),
                                            then(first("keyword_declarator"), first("identifier")),
                                            then(field("declarator"), identifier())};
             return std::vector<OutlineRule>{
                 {{"class_interface", "class_implementation"}, K::class_, name},
                 {{"protocol_declaration"}, K::interface, name},
                 {{"method_declaration", "method_definition"}, K::method, name},
                 {{"function_definition"}, K::function, name},
                 {{"struct_specifier", "union_specifier"}, K::struct_, name},
                 {{"enum_specifier"}, K::enum_, name},
             };
         }()},
        {L::ocaml,
         {
             {{"module_binding"}, K::module, {first("module_name")}},
             {{"module_type_definition"}, K::type, {first("module_type_name")}},
             {{"class_binding"}, K::class_, {first("class_name")}},
             {{"method_definition"}, K::method, {first("method_name")}},
             {{"type_binding"}, K::type},
             {{"let_binding"},
              K::constant,
              {then(field("pattern"), deep("value_name"))},
              {exists(first("parameter"), K::function)}},
         }},
        {L::pascal,
         {
             {{"program", "unit", "library"}, K::module, {then(first("moduleName"), child(0))}},
             {{"declProc"}, K::function, {then(field("name"), field_if_any("entity"))}, {inside({"declClass"})}},
             {{"declType"},
              K::type,
              {then(field("name"), field_if_any("entity"))},
              {type_is(field("type"), {"declClass"}, K::class_)}},
         }},
        {L::perl,
         {
             {{"subroutine_declaration_statement"}, K::function},
             {{"method_declaration_statement"}, K::method},
             {{"class_statement"}, K::class_},
             {{"package_statement"}, K::module},
         }},
        {L::php,
         {
             {{"function_definition"}, K::function},
             {{"method_declaration"}, K::method},
             {{"class_declaration"}, K::class_},
             {{"interface_declaration"}, K::interface},
             {{"trait_declaration"}, K::trait},
             {{"enum_declaration"}, K::enum_},
             {{"namespace_definition"}, K::module},
         }},
        {L::post_script, {}, "/"},
        {L::power_shell,
         {
             {{"function_statement"}, K::function, {first("function_name")}},
             {{"class_method_definition"}, K::method, {first("simple_name")}},
             {{"class_statement"}, K::class_, {first("simple_name")}},
             {{"enum_statement"}, K::enum_, {first("simple_name")}},
         }},
        {L::properties, {{{"property"}, K::property, {first("key")}}}},
        {L::toml, {{{"table", "table_array_element"}, K::table, {child(0)}}}},
        {L::python,
         {
             {{"class_definition"}, K::class_},
             {{"function_definition"}, K::function, {field("name")}, {inside({"class_definition"})}},
         }},
        // A function assigned to a name.
        {L::r,
         {{{"binary_operator"},
           K::function,
           {field("lhs")},
           {type_is(field("rhs"), {"function_definition"}), text_is(field("operator"), {"<-", "=", "<<-"})}}}},
        {L::ruby,
         {
             {{"method", "singleton_method"}, K::method},
             {{"class"}, K::class_},
             {{"module"}, K::module},
         }},
        {L::scala,
         {
             {{"function_definition", "function_declaration"},
              K::function,
              {field("name")},
              {inside({"template_body"})}},
             {{"class_definition"}, K::class_},
             {{"object_definition", "package_object"}, K::module},
             {{"trait_definition"}, K::trait},
             {{"enum_definition"}, K::enum_},
             {{"type_definition"}, K::type},
         }},
        {L::java_script, script_rules()},
        {L::type_script, script_rules()},
        {L::tsx, script_rules()},
        {L::sql,
         [] {
             // An object_reference is preferred to a bare identifier and is taken whole, so a name
             // written with its schema keeps the schema part.
             const std::vector<Way> name = {field("name"), first("object_reference"), first("identifier")};
             return std::vector<OutlineRule>{
                 {{"create_function"}, K::function, name},
                 {{"create_table", "create_view"}, K::table, name},
                 {{"create_schema"}, K::module, name},
                 {{"create_type"}, K::type, name},
             };
         }()},
        {L::swift,
         {
             {{"function_declaration"},
              K::function,
              {field("name")},
              {inside({"class_declaration", "protocol_declaration"})}},
             // Structs, enums and extensions are class declarations with another keyword.
             {{"class_declaration"},
              K::class_,
              {field("name")},
              {exists(field("declaration_kind")), text_is(field("declaration_kind"), {"struct"}, K::struct_),
               text_is(field("declaration_kind"), {"enum"}, K::enum_),
               text_is(field("declaration_kind"), {"extension"}, K::type)}},
             {{"protocol_declaration"}, K::interface},
             {{"typealias_declaration"}, K::type},
         }},
        {L::visual_basic,
         {
             {{"namespace_block", "module_block"}, K::module},
             {{"class_block"}, K::class_},
             {{"structure_block"}, K::struct_},
             {{"interface_block"}, K::interface},
             {{"enum_block"}, K::enum_},
             {{"method_declaration"}, K::method},
             {{"property_declaration", "delegate_declaration"}, K::type},
         }},
        {L::verilog,
         {
             {{"module_declaration"},
              K::module,
              {then(first("module_header"), deep("simple_identifier")),
               then(first("module_ansi_header"), deep("simple_identifier")),
               then(first("module_nonansi_header"), deep("simple_identifier"))}},
             {{"interface_declaration"}, K::interface, {deep("interface_identifier")}},
             {{"class_declaration"}, K::class_, {deep("class_identifier")}},
             {{"package_declaration"}, K::module, {deep("package_identifier")}},
             {{"program_declaration"}, K::module, {deep("program_identifier")}},
             {{"function_body_declaration"}, K::function, {deep("function_identifier")}},
             {{"task_body_declaration"}, K::function, {deep("task_identifier")}},
         }},
        {L::xml, {{.node_kinds = {"element"}, .kind = K::element, .find_name = xml_element_id}}},
        // Top-level keys only.
        {L::yaml, {{{"block_mapping_pair"}, K::table, {field("key")}, {not_inside("block_mapping_pair")}}}},
    };
    return table;
}

const LanguageOutline* outline_of(LanguageId language) {
    // Indexes the rows by language once. emplace keeps the first row when a language occurs twice,
    // and the stored pointers stay valid because the table is static.
    static const auto by_language = [] {
        std::map<LanguageId, const LanguageOutline*> rows;
        for (const LanguageOutline& row : outline_table()) rows.emplace(row.language, &row);
        return rows;
    }();
    const auto found = by_language.find(language);
    // A null result means that the language has no outline; the collector's constructor tests for
    // it.
    return found == by_language.end() ? nullptr : found->second;
}

// ---- Applying the rules

std::optional<TSNode> take(TSNode node, const Step& step) {
    // Maps each operation to its helper in Tree. field_if_any cannot fail, while the others give
    // nullopt when the node they want is absent.
    switch (step.op) {
        case Step::Op::field:
            return Tree::field(node, step.what);
        case Step::Op::first:
            return Tree::first(node, step.what);
        case Step::Op::deep:
            return Tree::deep(node, step.what);
        case Step::Op::child:
            return Tree::named_child(node, step.index);
        case Step::Op::identifier:
            return Tree::identifier_search(node);
        case Step::Op::field_if_any:
            // Keeps the current node when the field is missing. The Pascal rules use this to
            // narrow a name to its entity field if it has one and otherwise to take the name node
            // as it is.
            return Tree::field(node, step.what).value_or(node);
    }
    return std::nullopt;
}

std::optional<TSNode> follow(TSNode node, const Way& way) {
    // Starting from the node itself makes an empty way return it unchanged.
    std::optional<TSNode> at = node;
    for (const Step& step : way) {
        at = take(*at, step);
        // Leaving the loop at the first failed step keeps the next round from dereferencing an
        // empty optional. A way therefore succeeds as a whole or not at all.
        if (!at) break;
    }
    return at;
}

bool holds(const Check& check, TSNode node, const Tree& tree) {
    const auto among = [&](std::string_view value) {
        return std::ranges::find(check.values, value) != check.values.end();
    };
    // The two ancestor tests are settled first because they look upwards from the declaring node
    // and use no path. The remaining tests share the walk along check.at below.
    switch (check.test) {
        case Check::Test::inside:
            return Tree::ancestor(node, check.values);
        case Check::Test::not_inside:
            return !Tree::ancestor(node, check.values);
        default:
            break;
    }
    const std::optional<TSNode> at = follow(node, check.at);
    // A path that reaches no node fails the test, whatever the test is. A variable_declarator
    // without a value thus fails type_is on that field and declares nothing.
    if (!at) return false;
    switch (check.test) {
        case Check::Test::type_is:
            return among(ts_node_type(*at));
        case Check::Test::text_is:
            return among(tree.text_of(*at));
        case Check::Test::lower_text_is:
            return among(tree.lower_text(*at));
        default:
            // Only exists gets here: the path reached a node, and nothing more is asked.
            return true;
    }
}

// Keeps the name's node rather than its text, since visit needs the node's position as well.
struct Found {
    OutlineSymbolKind kind;
    TSNode name;
};

// Settles the kind first and looks for the name afterwards, so that a rejected node costs no name
// search. The checks run in table order and read the node's context or text, but change nothing.
std::optional<Found> symbol_for(const OutlineRule& rule, TSNode node, const Tree& tree) {
    OutlineSymbolKind kind = rule.kind;
    bool picked = false;
    for (const Check& check : rule.checks) {
        const bool held = holds(check, node, tree);
        // A check without a kind is a condition, and the first one that fails rejects the node,
        // even if an earlier check has already picked a kind.
        if (!check.kind) {
            if (!held) return std::nullopt;
        } else if (held) {
            // There is no early exit, so the last check that holds decides the kind. A Go
            // type_spec starts as type and becomes struct_ when its type field is a struct_type.
            kind = *check.kind;
            picked = true;
        }
    }
    // For nodes as general as a Lisp list or an Elixir call, the rule's own kind is not enough.
    // `(defclass point ...)` picks class_ and goes on, while `(print x)` picks nothing and is
    // dropped here.
    if (rule.kind_from_checks && !picked) return std::nullopt;
    if (rule.find_name) {
        const auto name = rule.find_name(node, tree);
        return name ? std::optional<Found>(Found{kind, *name}) : std::nullopt;
    }
    // The first way that reaches a node wins, even if its text later turns out to be empty after
    // cleaning. The remaining ways are not tried in that case.
    for (const Way& way : rule.name)
        if (const auto name = follow(node, way)) return Found{kind, *name};
    return std::nullopt;
}

bool is_quote_or_bracket(char c) { return c == '"' || c == '\'' || c == '[' || c == ']'; }

// Cleans from the outside in: spaces, then quotes and brackets, then the language's own
// characters. The ends are handled separately, so the marks need not be paired. A batch label
// `:start` becomes start, and LaTeX's `{Intro }` loses its braces and then the space they
// enclosed.
std::string clean_name(const LanguageOutline& outline, std::string_view text) {
    std::string_view name = trim_unicode(text);
    while (!name.empty() && is_quote_or_bracket(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_quote_or_bracket(name.back())) name.remove_suffix(1);
    // Trims again because spaces inside the quotes would otherwise hide the language's own
    // characters from the two loops below.
    name = trim_unicode(name);
    while (!name.empty() && outline.strip_front.find(name.front()) != std::string_view::npos) name.remove_prefix(1);
    while (!name.empty() && outline.strip_back.find(name.back()) != std::string_view::npos) name.remove_suffix(1);
    // The result may be empty, which visit takes to mean that there is no symbol.
    return std::string(trim_unicode(name));
}

}  // namespace

// Orders by the position of the name, not of the declaring node. The two node_end values are
// swapped between the sides so that the larger end sorts first: with equal names and starts, a
// node over bytes 0 to 50 precedes one over 0 to 20. Nodes with the same range are ordered by
// depth, the outer one first.
bool outline_entry_precedes(const OutlineEntry& a, const OutlineEntry& b) {
    // An enclosing declaring node comes before the nodes within it, as in a pre-order walk.
    return std::tuple(a.symbol.start, a.symbol.end, a.node_start, b.node_end, a.depth) <
           std::tuple(b.symbol.start, b.symbol.end, b.node_start, a.node_end, b.depth);
}

struct OutlineCollector::State {
    // The tree keeps a reference to reader, so reader must be declared before it. A copied or
    // moved State would still refer to the old reader; holding it through a pointer keeps it in
    // one place.
    State(const TextSource& source) : reader(source), tree{reader} {}
    const LanguageOutline* outline = nullptr;
    // A null entry means that no rule applies to that symbol. The vector stays empty when the
    // language has no rules, and idle relies on this.
    std::vector<const OutlineRule*> rules;  // by symbol
    TextCursor reader;
    Tree tree;
    std::vector<OutlineEntry> entries;
};

OutlineCollector::OutlineCollector(LanguageId language, const TSLanguage* grammar, const TextSource& text)
    : state_(std::make_unique<State>(text)) {
    state_->outline = outline_of(language);
    // Returning early leaves the rules empty, which makes the collector idle. This covers a
    // language without a row, a row without rules and a missing grammar.
    if (!state_->outline || state_->outline->rules.empty() || !grammar) return;
    // A table by symbol: a node's rule is then one index away, not a name's hash.
    const uint32_t count = ts_language_symbol_count(grammar);
    state_->rules.assign(count, nullptr);
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
        // A symbol without a name can match no node kind, so its entry stays null.
        if (!name) continue;
        // Takes the first rule that lists the name. Several symbols can share one name and each
        // gets the rule, including a keyword token such as Ruby's class. That token has no name
        // field, so symbol_for finds nothing for it.
        const auto rule = std::ranges::find_if(state_->outline->rules, [&](const OutlineRule& r) {
            return std::ranges::find(r.node_kinds, std::string_view(name)) != r.node_kinds.end();
        });
        // The pointer leads into the static table, not to a copy, so it stays valid for the
        // collector's whole life.
        if (rule != state_->outline->rules.end()) state_->rules[symbol] = &*rule;
    }
}

// Defined here, where State is a complete type, because the unique_ptr needs that to delete it.
OutlineCollector::~OutlineCollector() = default;

// An idle collector can produce no entries, so callers ask this first and skip the walk over the
// tree.
bool OutlineCollector::idle() const { return state_->rules.empty(); }

// Called for the nodes of a walk, in whatever order they come, since finish sorts the entries. The
// cursor must stand on the given node, because its depth is recorded with the entry.
void OutlineCollector::visit(TSNode node, const TSTreeCursor& cursor) {
    const TSSymbol symbol = ts_node_symbol(node);
    // The bounds test is needed for error nodes, whose symbol number lies far beyond the grammar's
    // count. Most other nodes stop here as well, after a single lookup.
    if (symbol >= state_->rules.size() || !state_->rules[symbol]) return;
    const auto found = symbol_for(*state_->rules[symbol], node, state_->tree);
    if (!found) return;
    std::string name = clean_name(*state_->outline, state_->tree.text_of(found->name));
    // Names made up only of spaces, quotes or stripped characters leave nothing to show.
    if (name.empty()) return;
    const TSPoint point = ts_node_start_point(found->name);
    // The symbol's range and point come from the name node as it stands in the text, so they
    // include characters that clean_name removed. The declaring node's own range and depth are
    // kept beside them for outline_entry_precedes.
    state_->entries.push_back({{std::move(name), ts_node_start_byte(found->name), ts_node_end_byte(found->name),
                                point.row, point.column, found->kind},
                               ts_node_start_byte(node),
                               ts_node_end_byte(node),
                               ts_tree_cursor_current_depth(&cursor)});
}

// Sorts and then moves the entries out, so it is meant to be called once, after the last visit.
std::vector<OutlineEntry> OutlineCollector::finish() {
    std::ranges::sort(state_->entries, outline_entry_precedes);
    return std::move(state_->entries);
}

std::vector<OutlineEntry> collect_outline_entries(LanguageId language, TSNode root, const TextSource& text,
                                                  std::size_t from, std::size_t to) {
    // The run lives on this stack frame and the view of it is used only during the call. The
    // entries returned do not refer to it.
    const std::pair<std::size_t, std::size_t> run{from, to};
    return collect_outline_entries(language, root, text, ByteRuns(&run, 1));
}

std::vector<OutlineEntry> collect_outline_entries(LanguageId language, TSNode root, const TextSource& text,
                                                  ByteRuns runs) {
    // The grammar is taken from the root node, so the symbol numbers in the rule table match those
    // of the tree being walked.
    OutlineCollector outline(language, ts_node_language(root), text);
    if (outline.idle()) return {};
    // Every node, named and anonymous.
    for_each_node_meeting_runs(root, runs,
                               [&](TSNode node, const TSTreeCursor& cursor) { outline.visit(node, cursor); });
    return outline.finish();
}

// The simple form: the same runs serve as the collector's context and as the parts to walk, and
// the index range 0 to runs.size() takes in all of them.
StructureEntries collect_structure(LanguageId language, TSNode root, const TextSource& text, ByteRuns runs) {
    return collect_structure(language, root, text, runs, runs, 0, runs.size());
}

StructureEntries collect_structure(LanguageId language, TSNode root, const TextSource& text, ByteRuns runs,
                                   ByteRuns parts, std::size_t first, std::size_t last) {
    // The fold collector is given the full runs, while the walks below cover only the parts from
    // first to last. The two can differ when the caller splits the work.
    FoldCollector folds(language, ts_node_language(root), runs);
    OutlineCollector outline(language, ts_node_language(root), text);
    if (outline.idle() && folds.idle()) return {};
    // With no outline to collect, the walk is left to visit_fold_nodes, which needs to serve the
    // fold collector alone.
    if (outline.idle()) {
        visit_fold_nodes(folds, root, parts, first, last);
        return {folds.finish(), {}};
    }
    if (folds.idle()) {
        // Every node, named and anonymous.
        for_each_node_meeting_runs(root, parts, first, last,
                                   [&](TSNode node, const TSTreeCursor& cursor) { outline.visit(node, cursor); });
        return {{}, outline.finish()};
    }
    // When both are wanted, a single walk feeds both collectors, so the tree is not traversed
    // twice. They share no results, so the order of the two calls does not affect either one.
    for_each_node_meeting_runs(root, parts, first, last, [&](TSNode node, const TSTreeCursor& cursor) {
        folds.visit(node, cursor);
        outline.visit(node, cursor);
    });
    return {folds.finish(), outline.finish()};
}

// Reduces sorted entries to plain symbols and drops repeats. It compares neighbours only, so it
// depends on the order that finish produces, which brings entries with the same name range
// together.
std::vector<OutlineSymbol> outline_symbols(const std::vector<OutlineEntry>& entries) {
    std::vector<OutlineSymbol> symbols;
    symbols.reserve(entries.size());
    for (const OutlineEntry& entry : entries) {
        const OutlineSymbol& s = entry.symbol;
        if (!symbols.empty()) {
            const OutlineSymbol& last = symbols.back();
            // Nested nodes can lead to the same name node. The first entry is kept, which the sort
            // makes the one from the enclosing node when both start at the same byte. If the kinds
            // differ, both symbols stay.
            if (last.name == s.name && last.start == s.start && last.end == s.end && last.kind == s.kind) continue;
        }
        symbols.push_back(s);
    }
    return symbols;
}

}  // namespace syntax_detail
}  // namespace quillmark
