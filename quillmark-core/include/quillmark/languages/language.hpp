// The built-in languages: their fixed numbering, serialised and display names, the names a person
// may type for them, and detection from a file path. Stateless and pure; every table is indexed
// by the numeric value of `LanguageId`, which is stable (stored records use the serialised name).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string_view>

namespace quillmark {

enum class LanguageId : std::uint8_t {
    plain_text,
    ada,
    assembly,
    auto_it,
    batch,
    bash,
    c,
    c_make,
    cobol,
    common_lisp,
    c_sharp,
    cpp,
    css,
    d,
    dart,
    diff,
    dockerfile,
    elixir,
    erlang,
    fortran,
    forth,
    gdscript,
    go,
    haskell,
    html,
    ini,
    java,
    rust,
    json,
    json5,
    julia,
    kotlin,
    latex,
    lua,
    makefile,
    markdown,
    matlab,
    nim,
    objective_c,
    ocaml,
    pascal,
    perl,
    php,
    power_shell,
    properties,
    post_script,
    toml,
    python,
    r,
    raku,
    ruby,
    sas,
    scala,
    scheme,
    tcl,
    java_script,
    sql,
    swift,
    type_script,
    tsx,
    visual_basic,
    verilog,
    vhdl,
    xml,
    yaml,
    user_defined,
};

inline constexpr std::size_t language_count = 66;

// Every value in numeric order (0 to 65).
[[nodiscard]] std::span<const LanguageId> all_languages();

// The 65 built-in languages in the order the Language menu lists them (User defined is not among them).
[[nodiscard]] std::span<const LanguageId> language_listing_order();

// "Plain text", "C#", "INI file"… total over all 66 values.
[[nodiscard]] std::string_view language_display_name(LanguageId language);

// The kebab-case name used in JSON records ("plain-text", "c-sharp"…).
[[nodiscard]] std::string_view language_serialised_name(LanguageId language);

// Exact, case-sensitive inverse of language_serialised_name.
[[nodiscard]] std::optional<LanguageId> language_from_serialised_name(std::string_view name);

// A language name or alias typed by a person: trimmed, ASCII-lower-cased, compared exactly.
// Never yields user_defined.
[[nodiscard]] std::optional<LanguageId> language_from_name(std::string_view name);

// Special file names first, then the last extension; plain_text when nothing matches or no path.
[[nodiscard]] LanguageId language_from_path(const std::optional<std::filesystem::path>& path);

// The names language_from_name accepts for a language, and the extensions language_from_path maps to it.
[[nodiscard]] std::span<const std::string_view> language_aliases(LanguageId language);
[[nodiscard]] std::span<const std::string_view> language_extensions(LanguageId language);

// False exactly when the disabled set holds the language.
[[nodiscard]] bool is_language_enabled(const std::set<LanguageId>& disabled_languages, LanguageId language);

}  // namespace quillmark
