// Function List symbols from syntax trees: per language, which nodes declare something and which
// node holds the name; a common cleanup turns the name node's text into the symbol's name.
#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

#include "quillmark/base/white_space.hpp"
#include "syntax/tree_passes.hpp"

namespace quillmark {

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
using Found = std::optional<std::pair<OutlineSymbolKind, TSNode>>;

struct Tree {
    std::string_view text;

    static bool is(TSNode node, std::string_view kind) { return !ts_node_is_null(node) && ts_node_type(node) == kind; }
    static std::optional<TSNode> nonnull(TSNode node) {
        return ts_node_is_null(node) ? std::nullopt : std::optional(node);
    }
    static std::optional<TSNode> field(TSNode node, std::string_view name) {
        return nonnull(ts_node_child_by_field_name(node, name.data(), static_cast<uint32_t>(name.size())));
    }
    static std::optional<TSNode> named_child(TSNode node, uint32_t n) {
        if (n >= ts_node_named_child_count(node)) return std::nullopt;
        return nonnull(ts_node_named_child(node, n));
    }
    static std::optional<TSNode> first(TSNode node, std::string_view kind) {
        const uint32_t count = ts_node_named_child_count(node);
        for (uint32_t i = 0; i < count; ++i) {
            const TSNode child = ts_node_named_child(node, i);
            if (is(child, kind)) return child;
        }
        return std::nullopt;
    }
    static std::optional<TSNode> deep(TSNode node, std::string_view kind) {
        if (is(node, kind)) return node;
        const uint32_t count = ts_node_named_child_count(node);
        for (uint32_t i = 0; i < count; ++i)
            if (auto found = deep(ts_node_named_child(node, i), kind)) return found;
        return std::nullopt;
    }
    static bool ancestor(TSNode node, std::string_view kind) {
        for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up))
            if (is(up, kind)) return true;
        return false;
    }
    static bool contains_qualified(TSNode node) { return deep(node, "qualified_identifier").has_value(); }
    static std::optional<TSNode> identifier_search(TSNode node) {
        static constexpr std::string_view identifiers[] = {"identifier",      "field_identifier",
                                                           "type_identifier", "namespace_identifier",
                                                           "operator_name",   "destructor_name"};
        for (auto kind : identifiers)
            if (is(node, kind)) return node;
        if (auto name = field(node, "name"))
            if (auto found = identifier_search(*name)) return found;
        if (auto declarator = field(node, "declarator"))
            if (auto found = identifier_search(*declarator)) return found;
        const uint32_t count = ts_node_named_child_count(node);
        for (uint32_t i = 0; i < count; ++i)
            if (auto found = identifier_search(ts_node_named_child(node, i))) return found;
        return std::nullopt;
    }
    std::string_view text_of(TSNode node) const {
        const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), text.size());
        const std::size_t end = std::min<std::size_t>(ts_node_end_byte(node), text.size());
        return text.substr(start, end > start ? end - start : 0);
    }
    std::string lower_text(TSNode node) const {
        std::string lower(text_of(node));
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
};

Found with(OutlineSymbolKind kind, std::optional<TSNode> name) {
    if (!name) return std::nullopt;
    return std::pair{kind, *name};
}

template <class... Alternatives>
std::optional<TSNode> either(std::optional<TSNode> first, Alternatives... rest) {
    if (first) return first;
    if constexpr (sizeof...(rest) > 0) return either(rest...);
    return std::nullopt;
}

// An element with an id attribute (HTML and XML): the attribute's value node.
std::optional<TSNode> element_id(const Tree& t, TSNode node, std::initializer_list<std::string_view> tag_kinds,
                                 std::string_view attribute_kind, bool html) {
    const auto tag = Tree::named_child(node, 0);
    if (!tag || std::find(tag_kinds.begin(), tag_kinds.end(), std::string_view(ts_node_type(*tag))) == tag_kinds.end())
        return std::nullopt;
    const uint32_t count = ts_node_named_child_count(*tag);
    for (uint32_t i = 0; i < count; ++i) {
        const TSNode attribute = ts_node_named_child(*tag, i);
        if (!Tree::is(attribute, attribute_kind)) continue;
        const auto name = Tree::named_child(attribute, 0);
        if (!name) return std::nullopt;
        if (t.lower_text(*name) != "id") continue;
        auto value = Tree::named_child(attribute, 1);
        if (value && html && Tree::is(*value, "quoted_attribute_value"))
            if (auto inner = Tree::named_child(*value, 0)) value = inner;
        return value;
    }
    return std::nullopt;
}

Found symbol_for(LanguageId language, TSNode node, const Tree& t) {
    const std::string_view kind = ts_node_type(node);
    const auto name = [&] { return Tree::field(node, "name"); };
    const auto named = [&](OutlineSymbolKind k) { return with(k, name()); };
    switch (language) {
        case L::bash:
            if (kind == "function_definition") return named(K::function);
            return std::nullopt;
        case L::lua:
            if (kind == "function_declaration") return named(K::function);
            return std::nullopt;
        case L::batch:
            if (kind == "label") return std::pair{K::function, node};
            return std::nullopt;
        case L::c:
        case L::cpp: {
            std::optional<OutlineSymbolKind> k;
            if (kind == "function_definition") {
                k = K::function;
                if (language == L::cpp) {
                    const auto declarator = Tree::field(node, "declarator");
                    if (Tree::ancestor(node, "class_specifier") || Tree::ancestor(node, "struct_specifier") ||
                        (declarator && Tree::contains_qualified(*declarator)))
                        k = K::method;
                }
            } else if (kind == "class_specifier")
                k = K::class_;
            else if (kind == "struct_specifier" || kind == "union_specifier")
                k = K::struct_;
            else if (kind == "enum_specifier")
                k = K::enum_;
            else if (kind == "namespace_definition")
                k = K::module;
            else if (kind == "alias_declaration" || kind == "type_definition")
                k = K::type;
            if (!k) return std::nullopt;
            std::optional<TSNode> n = name();
            if (!n)
                if (auto declarator = Tree::field(node, "declarator")) n = Tree::identifier_search(*declarator);
            return with(*k, n);
        }
        case L::cobol:
            if (kind == "program_name") return with(K::module, either(name(), std::optional(node)));
            if (kind == "section_header") return with(K::section, either(name(), std::optional(node)));
            if (kind == "paragraph_header") return with(K::function, either(name(), std::optional(node)));
            return std::nullopt;
        case L::common_lisp:
            if (kind == "list_lit") {
                const auto head = Tree::named_child(node, 0);
                if (!head) return std::nullopt;
                const std::string word = t.lower_text(*head);
                std::optional<OutlineSymbolKind> k;
                if (word == "defclass")
                    k = K::class_;
                else if (word == "defstruct")
                    k = K::struct_;
                else if (word == "defpackage")
                    k = K::module;
                else if (word == "deftype")
                    k = K::type;
                else if (word == "defconstant" || word == "defparameter" || word == "defvar")
                    k = K::constant;
                if (!k) return std::nullopt;
                return with(*k, Tree::named_child(node, 1));
            }
            if (kind == "defun_header") {
                const auto keyword = Tree::field(node, "keyword");
                if (!keyword) return std::nullopt;
                const std::string word = t.lower_text(*keyword);
                const OutlineSymbolKind k = word == "defmacro"                            ? K::macro
                                            : word == "defmethod" || word == "defgeneric" ? K::method
                                                                                          : K::function;
                return with(k, Tree::field(node, "function_name"));
            }
            return std::nullopt;
        case L::c_sharp:
            if (kind == "method_declaration" || kind == "constructor_declaration" || kind == "destructor_declaration" ||
                kind == "operator_declaration" || kind == "conversion_operator_declaration")
                return named(K::method);
            if (kind == "class_declaration" || kind == "record_declaration") return named(K::class_);
            if (kind == "struct_declaration") return named(K::struct_);
            if (kind == "interface_declaration") return named(K::interface);
            if (kind == "enum_declaration") return named(K::enum_);
            if (kind == "namespace_declaration" || kind == "file_scoped_namespace_declaration") return named(K::module);
            if (kind == "delegate_declaration") return named(K::type);
            return std::nullopt;
        case L::css:
            if (kind == "rule_set") return with(K::selector, Tree::first(node, "selectors"));
            return std::nullopt;
        case L::d: {
            if (kind == "module_declaration") return with(K::module, Tree::first(node, "module_fqn"));
            std::optional<OutlineSymbolKind> k;
            if (kind == "class_declaration")
                k = K::class_;
            else if (kind == "struct_declaration")
                k = K::struct_;
            else if (kind == "interface_declaration")
                k = K::interface;
            else if (kind == "enum_declaration")
                k = K::enum_;
            else if (kind == "function_declaration")
                k = Tree::ancestor(node, "aggregate_body") ? K::method : K::function;
            if (!k) return std::nullopt;
            return with(*k, Tree::first(node, "identifier"));
        }
        case L::dart: {
            std::optional<OutlineSymbolKind> k;
            if (kind == "class_definition")
                k = K::class_;
            else if (kind == "enum_declaration")
                k = K::enum_;
            else if (kind == "extension_declaration" || kind == "extension_type_declaration" || kind == "type_alias")
                k = K::type;
            else if (kind == "mixin_declaration")
                k = K::trait;
            else if (kind == "function_signature")
                k = Tree::ancestor(node, "class_body") ? K::method : K::function;
            else if (kind == "constructor_signature" || kind == "factory_constructor_signature")
                k = K::method;
            if (!k) return std::nullopt;
            return with(*k, either(name(), Tree::first(node, "identifier"), Tree::first(node, "type_identifier")));
        }
        case L::elixir: {
            if (kind != "call") return std::nullopt;
            const auto target = Tree::field(node, "target");
            if (!target) return std::nullopt;
            const std::string_view word = t.text_of(*target);
            std::optional<OutlineSymbolKind> k;
            if (word == "defmodule")
                k = K::module;
            else if (word == "defprotocol")
                k = K::interface;
            else if (word == "defimpl")
                k = K::type;
            else if (word == "def" || word == "defp")
                k = K::function;
            else if (word == "defmacro" || word == "defmacrop")
                k = K::macro;
            if (!k) return std::nullopt;
            const auto arguments = Tree::first(node, "arguments");
            if (!arguments) return std::nullopt;
            const auto x = Tree::named_child(*arguments, 0);
            if (!x) return std::nullopt;
            if (Tree::is(*x, "call")) return with(*k, Tree::field(*x, "target"));
            if (Tree::is(*x, "alias")) return with(*k, x);
            return with(*k, either(Tree::deep(*x, "identifier"), x));
        }
        case L::gdscript:
            if (kind == "class_definition" || kind == "class_name_statement") return named(K::class_);
            if (kind == "function_definition")
                return named(Tree::ancestor(node, "class_body") ? K::method : K::function);
            if (kind == "signal_statement") return named(K::function);
            if (kind == "enum_definition") return named(K::enum_);
            return std::nullopt;
        case L::go:
            if (kind == "function_declaration") return named(K::function);
            if (kind == "method_declaration") return named(K::method);
            if (kind == "type_spec") {
                const auto type = Tree::field(node, "type");
                const OutlineSymbolKind k = type && Tree::is(*type, "struct_type")      ? K::struct_
                                            : type && Tree::is(*type, "interface_type") ? K::interface
                                                                                        : K::type;
                return named(k);
            }
            return std::nullopt;
        case L::haskell: {
            std::optional<OutlineSymbolKind> k;
            if (kind == "module")
                k = K::module;
            else if (kind == "function" || kind == "linear_function")
                k = K::function;
            else if (kind == "data_type" || kind == "newtype" || kind == "type_synomym")
                k = K::type;
            else if (kind == "class")
                k = K::class_;
            if (!k) return std::nullopt;
            return with(*k, either(name(), Tree::first(node, "module_id")));
        }
        case L::html:
            if (kind == "element" || kind == "script_element" || kind == "style_element")
                return with(K::element, element_id(t, node, {"start_tag", "self_closing_tag"}, "attribute", true));
            return std::nullopt;
        case L::java:
            if (kind == "method_declaration" || kind == "constructor_declaration") return named(K::method);
            if (kind == "class_declaration" || kind == "record_declaration" || kind == "annotation_type_declaration")
                return named(K::class_);
            if (kind == "interface_declaration") return named(K::interface);
            if (kind == "enum_declaration") return named(K::enum_);
            if (kind == "module_declaration") return named(K::module);
            return std::nullopt;
        case L::rust:
            if (kind == "function_item") return named(Tree::ancestor(node, "impl_item") ? K::method : K::function);
            if (kind == "struct_item") return named(K::struct_);
            if (kind == "enum_item") return named(K::enum_);
            if (kind == "trait_item") return named(K::trait);
            if (kind == "mod_item") return named(K::module);
            if (kind == "const_item" || kind == "static_item") return named(K::constant);
            if (kind == "type_item") return named(K::type);
            if (kind == "macro_definition") return named(K::macro);
            return std::nullopt;
        case L::json5:
            if (kind == "member") return named(K::property);
            return std::nullopt;
        case L::julia:
            if (kind == "function_definition") return with(K::function, Tree::deep(node, "identifier"));
            if (kind == "macro_definition")
                return with(K::macro, either(Tree::deep(node, "macro_identifier"), Tree::deep(node, "identifier")));
            if (kind == "module_definition") return named(K::module);
            if (kind == "struct_definition") return with(K::struct_, Tree::deep(node, "identifier"));
            if (kind == "abstract_definition" || kind == "primitive_definition")
                return with(K::type, Tree::deep(node, "identifier"));
            return std::nullopt;
        case L::kotlin: {
            std::optional<OutlineSymbolKind> k;
            if (kind == "function_declaration")
                k = Tree::ancestor(node, "class_body") ? K::method : K::function;
            else if (kind == "class_declaration")
                k = K::class_;
            else if (kind == "object_declaration" || kind == "companion_object")
                k = K::module;
            if (!k) return std::nullopt;
            return with(*k, either(name(), Tree::first(node, "identifier")));
        }
        case L::latex:
            if (kind == "part" || kind == "chapter" || kind == "section" || kind == "subsection" ||
                kind == "subsubsection") {
                const auto text = Tree::field(node, "text");
                return with(K::heading, text ? Tree::deep(*text, "text") : std::nullopt);
            }
            if (kind == "new_command_definition" || kind == "old_command_definition")
                return with(K::macro, Tree::field(node, "declaration"));
            if (kind == "let_command_definition") return with(K::macro, Tree::field(node, "left"));
            if (kind == "environment_definition") return named(K::section);
            return std::nullopt;
        case L::makefile:
            if (kind == "rule")
                return with(K::target, either(Tree::field(node, "target"), Tree::first(node, "targets")));
            return std::nullopt;
        case L::markdown:
            if (kind == "atx_heading" || kind == "setext_heading")
                return with(K::heading, Tree::field(node, "heading_content"));
            return std::nullopt;
        case L::matlab:
            if (kind == "class_definition") return named(K::class_);
            if (kind == "function_definition")
                return named(Tree::ancestor(node, "class_definition") ? K::method : K::function);
            return std::nullopt;
        case L::objective_c: {
            std::optional<OutlineSymbolKind> k;
            if (kind == "class_interface" || kind == "class_implementation")
                k = K::class_;
            else if (kind == "protocol_declaration")
                k = K::interface;
            else if (kind == "method_declaration" || kind == "method_definition")
                k = K::method;
            else if (kind == "function_definition")
                k = K::function;
            else if (kind == "struct_specifier" || kind == "union_specifier")
                k = K::struct_;
            else if (kind == "enum_specifier")
                k = K::enum_;
            if (!k) return std::nullopt;
            std::optional<TSNode> n = either(name(), Tree::first(node, "identifier"));
            if (!n)
                if (auto keyword = Tree::first(node, "keyword_declarator")) n = Tree::first(*keyword, "identifier");
            if (!n)
                if (auto declarator = Tree::field(node, "declarator")) n = Tree::identifier_search(*declarator);
            return with(*k, n);
        }
        case L::ocaml:
            if (kind == "module_binding") return with(K::module, Tree::first(node, "module_name"));
            if (kind == "module_type_definition") return with(K::type, Tree::first(node, "module_type_name"));
            if (kind == "class_binding") return with(K::class_, Tree::first(node, "class_name"));
            if (kind == "method_definition") return with(K::method, Tree::first(node, "method_name"));
            if (kind == "type_binding") return named(K::type);
            if (kind == "let_binding") {
                const auto pattern = Tree::field(node, "pattern");
                if (!pattern) return std::nullopt;
                const OutlineSymbolKind k = Tree::first(node, "parameter") ? K::function : K::constant;
                return with(k, Tree::deep(*pattern, "value_name"));
            }
            return std::nullopt;
        case L::pascal: {
            if (kind == "program" || kind == "unit" || kind == "library") {
                const auto module_name = Tree::first(node, "moduleName");
                return with(K::module, module_name ? Tree::named_child(*module_name, 0) : std::nullopt);
            }
            std::optional<OutlineSymbolKind> k;
            if (kind == "declProc")
                k = Tree::ancestor(node, "declClass") ? K::method : K::function;
            else if (kind == "declType") {
                const auto type = Tree::field(node, "type");
                k = type && Tree::is(*type, "declClass") ? K::class_ : K::type;
            }
            if (!k) return std::nullopt;
            auto n = name();
            if (n)
                if (auto entity = Tree::field(*n, "entity")) n = entity;
            return with(*k, n);
        }
        case L::perl:
            if (kind == "subroutine_declaration_statement") return named(K::function);
            if (kind == "method_declaration_statement") return named(K::method);
            if (kind == "class_statement") return named(K::class_);
            if (kind == "package_statement") return named(K::module);
            return std::nullopt;
        case L::php:
            if (kind == "function_definition") return named(K::function);
            if (kind == "method_declaration") return named(K::method);
            if (kind == "class_declaration") return named(K::class_);
            if (kind == "interface_declaration") return named(K::interface);
            if (kind == "trait_declaration") return named(K::trait);
            if (kind == "enum_declaration") return named(K::enum_);
            if (kind == "namespace_definition") return named(K::module);
            return std::nullopt;
        case L::power_shell:
            if (kind == "function_statement") return with(K::function, Tree::first(node, "function_name"));
            if (kind == "class_method_definition") return with(K::method, Tree::first(node, "simple_name"));
            if (kind == "class_statement") return with(K::class_, Tree::first(node, "simple_name"));
            if (kind == "enum_statement") return with(K::enum_, Tree::first(node, "simple_name"));
            return std::nullopt;
        case L::properties:
            if (kind == "property") return with(K::property, Tree::first(node, "key"));
            return std::nullopt;
        case L::toml:
            if (kind == "table" || kind == "table_array_element") return with(K::table, Tree::named_child(node, 0));
            return std::nullopt;
        case L::python:
            if (kind == "class_definition") return named(K::class_);
            if (kind == "function_definition")
                return named(Tree::ancestor(node, "class_definition") ? K::method : K::function);
            return std::nullopt;
        case L::r:
            if (kind == "binary_operator") {
                const auto rhs = Tree::field(node, "rhs");
                const auto op = Tree::field(node, "operator");
                if (!rhs || !Tree::is(*rhs, "function_definition") || !op) return std::nullopt;
                const std::string_view o = t.text_of(*op);
                if (o != "<-" && o != "=" && o != "<<-") return std::nullopt;
                return with(K::function, Tree::field(node, "lhs"));
            }
            return std::nullopt;
        case L::ruby:
            if (kind == "method" || kind == "singleton_method") return named(K::method);
            if (kind == "class") return named(K::class_);
            if (kind == "module") return named(K::module);
            return std::nullopt;
        case L::scala:
            if (kind == "function_definition" || kind == "function_declaration")
                return named(Tree::ancestor(node, "template_body") ? K::method : K::function);
            if (kind == "class_definition") return named(K::class_);
            if (kind == "object_definition" || kind == "package_object") return named(K::module);
            if (kind == "trait_definition") return named(K::trait);
            if (kind == "enum_definition") return named(K::enum_);
            if (kind == "type_definition") return named(K::type);
            return std::nullopt;
        case L::java_script:
        case L::type_script:
        case L::tsx:
            if (kind == "function_declaration" || kind == "generator_function_declaration" ||
                kind == "function_signature")
                return named(K::function);
            if (kind == "method_definition" || kind == "method_signature" || kind == "abstract_method_signature")
                return named(K::method);
            if (kind == "class_declaration" || kind == "abstract_class_declaration") return named(K::class_);
            if (kind == "interface_declaration") return named(K::interface);
            if (kind == "enum_declaration") return named(K::enum_);
            if (kind == "type_alias_declaration") return named(K::type);
            if (kind == "internal_module" || kind == "module") return named(K::module);
            if (kind == "variable_declarator") {
                const auto value = Tree::field(node, "value");
                if (value && (Tree::is(*value, "arrow_function") || Tree::is(*value, "function_expression")))
                    return named(K::function);
            }
            return std::nullopt;
        case L::sql: {
            std::optional<OutlineSymbolKind> k;
            if (kind == "create_function")
                k = K::function;
            else if (kind == "create_table" || kind == "create_view")
                k = K::table;
            else if (kind == "create_schema")
                k = K::module;
            else if (kind == "create_type")
                k = K::type;
            if (!k) return std::nullopt;
            return with(*k, either(name(), Tree::first(node, "object_reference"), Tree::first(node, "identifier")));
        }
        case L::swift:
            if (kind == "function_declaration")
                return named(Tree::ancestor(node, "class_declaration") || Tree::ancestor(node, "protocol_declaration")
                                 ? K::method
                                 : K::function);
            if (kind == "class_declaration") {
                const auto declaration_kind = Tree::field(node, "declaration_kind");
                if (!declaration_kind) return std::nullopt;
                const std::string_view word = t.text_of(*declaration_kind);
                return named(word == "struct"      ? K::struct_
                             : word == "enum"      ? K::enum_
                             : word == "extension" ? K::type
                                                   : K::class_);
            }
            if (kind == "protocol_declaration") return named(K::interface);
            if (kind == "typealias_declaration") return named(K::type);
            return std::nullopt;
        case L::visual_basic:
            if (kind == "namespace_block" || kind == "module_block") return named(K::module);
            if (kind == "class_block") return named(K::class_);
            if (kind == "structure_block") return named(K::struct_);
            if (kind == "interface_block") return named(K::interface);
            if (kind == "enum_block") return named(K::enum_);
            if (kind == "method_declaration") return named(K::method);
            if (kind == "property_declaration" || kind == "delegate_declaration") return named(K::type);
            return std::nullopt;
        case L::verilog: {
            if (kind == "module_declaration") {
                for (auto header : {"module_header", "module_ansi_header", "module_nonansi_header"})
                    if (auto h = Tree::first(node, header)) return with(K::module, Tree::deep(*h, "simple_identifier"));
                return std::nullopt;
            }
            static constexpr std::tuple<std::string_view, OutlineSymbolKind, std::string_view> rules[] = {
                {"interface_declaration", K::interface, "interface_identifier"},
                {"class_declaration", K::class_, "class_identifier"},
                {"package_declaration", K::module, "package_identifier"},
                {"program_declaration", K::module, "program_identifier"},
                {"function_body_declaration", K::function, "function_identifier"},
                {"task_body_declaration", K::function, "task_identifier"},
            };
            for (const auto& [node_kind, symbol_kind, identifier] : rules)
                if (kind == node_kind) return with(symbol_kind, Tree::deep(node, identifier));
            return std::nullopt;
        }
        case L::xml:
            if (kind == "element")
                return with(K::element, element_id(t, node, {"STag", "EmptyElemTag"}, "Attribute", false));
            return std::nullopt;
        case L::yaml:
            if (kind == "block_mapping_pair" && !Tree::ancestor(node, "block_mapping_pair"))
                return with(K::table, Tree::field(node, "key"));
            return std::nullopt;
        default:
            // Languages without a grammar in this build, and JSON, which has no outline.
            return std::nullopt;
    }
}

bool is_quote_or_bracket(char c) { return c == '"' || c == '\'' || c == '[' || c == ']'; }

std::string clean_name(LanguageId language, std::string_view text) {
    std::string_view name = trim_white_space(text);
    while (!name.empty() && is_quote_or_bracket(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_quote_or_bracket(name.back())) name.remove_suffix(1);
    name = trim_white_space(name);
    const auto strip_leading = [&](char c) {
        while (!name.empty() && name.front() == c) name.remove_prefix(1);
    };
    switch (language) {
        case L::batch:
            strip_leading(':');
            break;
        case L::julia:
            strip_leading('@');
            break;
        case L::post_script:
            strip_leading('/');
            break;
        case L::latex:
            while (!name.empty() && (name.front() == '{' || name.front() == '}')) name.remove_prefix(1);
            while (!name.empty() && (name.back() == '{' || name.back() == '}')) name.remove_suffix(1);
            break;
        default:
            return std::string(name);
    }
    return std::string(trim_white_space(name));
}

}  // namespace

std::vector<OutlineSymbol> collect_outline(LanguageId language, TSNode root, std::string_view text) {
    std::vector<OutlineSymbol> symbols;
    const Tree tree{text};
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    // Pre-order over every node, named and anonymous.
    while (true) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        if (const Found found = symbol_for(language, node, tree)) {
            const TSNode name_node = found->second;
            std::string name = clean_name(language, tree.text_of(name_node));
            if (!name.empty()) {
                const TSPoint point = ts_node_start_point(name_node);
                symbols.push_back({std::move(name), ts_node_start_byte(name_node), ts_node_end_byte(name_node),
                                   point.row, point.column, found->first});
            }
        }
        if (ts_tree_cursor_goto_first_child(&cursor)) continue;
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                goto done;
            }
        }
    }
done:
    std::ranges::stable_sort(symbols, [](const OutlineSymbol& a, const OutlineSymbol& b) {
        return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    symbols.erase(std::unique(symbols.begin(), symbols.end(),
                              [](const OutlineSymbol& a, const OutlineSymbol& b) {
                                  return a.name == b.name && a.start == b.start && a.end == b.end && a.kind == b.kind;
                              }),
                  symbols.end());
    return symbols;
}

}  // namespace syntax_detail
}  // namespace quillmark
