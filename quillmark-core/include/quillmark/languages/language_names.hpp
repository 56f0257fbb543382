// The languages the editor knows, in their fixed numbering; the number is the value's byte
// and the order in which sets and maps keyed by language are written. Names are the
// kebab-case names of the settings and session files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/languages/language.hpp"

namespace quillmark {

inline constexpr std::array<std::string_view, 66> language_id_names = {
    "plain-text", "ada",         "assembly",     "auto-it",     "batch",        "bash",    "c",
    "c-make",     "cobol",       "common-lisp",  "c-sharp",     "cpp",          "css",     "d",
    "dart",       "diff",        "dockerfile",   "elixir",      "erlang",       "fortran", "forth",
    "gdscript",   "go",          "haskell",      "html",        "ini",          "java",    "rust",
    "json",       "json5",       "julia",        "kotlin",      "latex",        "lua",     "makefile",
    "markdown",   "matlab",      "nim",          "objective-c", "ocaml",        "pascal",  "perl",
    "php",        "power-shell", "properties",   "post-script", "toml",         "python",  "r",
    "raku",       "ruby",        "sas",          "scala",       "scheme",       "tcl",     "java-script",
    "sql",        "swift",       "type-script",  "tsx",         "visual-basic", "verilog", "vhdl",
    "xml",        "yaml",        "user-defined",
};

[[nodiscard]] constexpr std::string_view language_id_name(LanguageId id) {
    return language_id_names[static_cast<std::size_t>(id)];
}

[[nodiscard]] constexpr std::optional<LanguageId> language_id_from_name(std::string_view name) {
    for (std::size_t i = 0; i < language_id_names.size(); ++i) {
        if (language_id_names[i] == name) return static_cast<LanguageId>(i);
    }
    return std::nullopt;
}

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::LanguageId> {
    static constexpr std::string_view type_name = "LanguageId";
    static constexpr const auto& names = quillmark::language_id_names;
};
