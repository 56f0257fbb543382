/*
 * Describes the supported languages and works out which one a name or a file path refers to. One
 * table holds an identifier, a serialised name, a display name, aliases and extensions for each
 * language; accessors index it by identifier, while lookups by text scan it from the top and
 * return the first hit. A path is tested against special file names first, then by its last
 * extension, and falls back to plain text. Two further arrays offer the languages in numeric order
 * and in an order meant for listing.
 */
#include "quillmark/languages/language.hpp"

#include <algorithm>
#include <string>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using Names = std::initializer_list<std::string_view>;

// The identifier appears twice, as this field and as the row's position: text lookups return the
// field, while row() relies on the position. Both must agree. The spans do not own their strings
// and point into the static lists below.
struct LanguageRow {
    LanguageId id;
    std::string_view serialised;
    std::string_view display;
    std::span<const std::string_view> aliases;
    std::span<const std::string_view> extensions;
};

// Alias and extension lists live in static arrays so the rows can hand out spans.
// clang-format off
#define QM_LIST(name, ...) constexpr std::string_view name[] = {__VA_ARGS__};
// Entries must be lower case, and extensions must come without a dot, because lookups lower the
// input and then compare exactly. Alias and extension lists are searched separately: "h" leads to
// C as a file extension but is not accepted as a language name.
QM_LIST(a_plain, "normal", "plain", "plaintext", "text")
QM_LIST(a_ada, "ada")
QM_LIST(e_ada, "ada", "adb", "ads")
QM_LIST(a_asm, "asm", "assembly")
QM_LIST(e_asm, "asm")
QM_LIST(a_autoit, "autoit", "au3")
QM_LIST(e_autoit, "au3")
QM_LIST(a_batch, "batch", "bat", "cmd")
QM_LIST(e_batch, "bat", "cmd", "nt")
QM_LIST(a_bash, "bash", "sh", "shell")
QM_LIST(e_bash, "bash", "bsh", "command", "csh", "ksh", "sh", "zsh")
QM_LIST(a_c, "c")
QM_LIST(e_c, "c", "h", "lex")
QM_LIST(a_cmake, "cmake")
QM_LIST(e_cmake, "cmake")
QM_LIST(a_cobol, "cob", "cobol")
QM_LIST(e_cobol, "cbl", "cbd", "cdb", "cdc", "cob", "cpy", "copy", "lst")
QM_LIST(a_lisp, "common-lisp", "commonlisp", "lisp")
QM_LIST(e_lisp, "lisp", "lsp")
QM_LIST(a_cs, "c#", "cs", "csharp")
QM_LIST(e_cs, "cs", "csx")
QM_LIST(a_cpp, "c++", "cpp")
QM_LIST(e_cpp, "cc", "cp", "cpp", "cxx", "hh", "hpp", "hxx", "inl", "ino")
QM_LIST(a_css, "css")
QM_LIST(e_css, "css")
QM_LIST(a_d, "d", "dlang")
QM_LIST(e_d, "d")
QM_LIST(a_dart, "dart")
QM_LIST(e_dart, "dart")
QM_LIST(a_diff, "diff", "patch")
QM_LIST(e_diff, "diff", "patch")
QM_LIST(a_docker, "containerfile", "docker", "dockerfile")
QM_LIST(e_docker, "containerfile", "dockerfile")
QM_LIST(a_elixir, "elixir", "ex", "exs")
QM_LIST(e_elixir, "ex", "exs")
QM_LIST(a_erlang, "erlang", "erl")
QM_LIST(e_erlang, "erl", "hrl")
QM_LIST(a_fortran, "fortran", "f90")
QM_LIST(e_fortran, "f", "for", "f77", "f90", "f95", "f2k", "f23")
QM_LIST(a_forth, "forth", "fth")
QM_LIST(e_forth, "4th", "forth", "fth")
QM_LIST(a_gd, "gd", "gdscript")
QM_LIST(e_gd, "gd")
QM_LIST(a_go, "go", "golang")
QM_LIST(e_go, "go")
QM_LIST(a_hs, "haskell", "hs")
QM_LIST(e_hs, "hs", "las", "lhs")
QM_LIST(a_html, "html")
QM_LIST(e_html, "hta", "htm", "html", "shtm", "shtml", "xht", "xhtml")
QM_LIST(a_ini, "ini", "inifile")
QM_LIST(e_ini, "inf", "ini", "url", "wer")
QM_LIST(a_java, "java")
QM_LIST(e_java, "java")
QM_LIST(a_rust, "rust", "rs")
QM_LIST(e_rust, "rs")
QM_LIST(a_json, "json")
QM_LIST(e_json, "json")
QM_LIST(a_json5, "json5", "jsonc")
QM_LIST(e_json5, "json5", "jsonc")
QM_LIST(a_julia, "julia", "jl")
QM_LIST(e_julia, "jl")
QM_LIST(a_kotlin, "kotlin", "kt", "kts")
QM_LIST(e_kotlin, "kt", "kts")
QM_LIST(a_latex, "latex", "tex")
QM_LIST(e_latex, "tex", "sty")
QM_LIST(a_lua, "lua")
QM_LIST(e_lua, "lua")
QM_LIST(a_make, "make", "makefile")
QM_LIST(e_make, "mak", "make", "mk")
QM_LIST(a_md, "markdown", "md")
QM_LIST(e_md, "markdown", "md", "mdown", "mdx", "mkd", "mkdn")
QM_LIST(a_matlab, "matlab")
QM_LIST(e_matlab, "m")
QM_LIST(a_nim, "nim", "nimrod")
QM_LIST(e_nim, "nim")
QM_LIST(a_objc, "objective-c", "objectivec", "objc")
QM_LIST(e_objc, "mm")
QM_LIST(a_ocaml, "caml", "ocaml")
QM_LIST(e_ocaml, "ml", "mli", "sml", "thy")
QM_LIST(a_pascal, "pascal", "delphi")
QM_LIST(e_pascal, "pas", "pp", "p", "inc", "lpr", "dpr")
QM_LIST(a_perl, "perl", "pl")
QM_LIST(e_perl, "perl", "pl", "plx", "pm", "t")
QM_LIST(a_php, "php")
QM_LIST(e_php, "php", "php3", "php4", "php5", "phtml", "phps", "phpt")
QM_LIST(a_ps1, "powershell", "ps1")
QM_LIST(e_ps1, "ps1", "psd1", "psm1")
QM_LIST(a_props, "java-properties", "properties", "props")
QM_LIST(e_props, "cf", "cfg", "conf", "properties")
QM_LIST(a_ps, "postscript", "ps")
QM_LIST(e_ps, "ps")
QM_LIST(a_toml, "toml")
QM_LIST(e_toml, "toml")
QM_LIST(a_py, "python", "py")
QM_LIST(e_py, "pxd", "pxi", "py", "pyi", "pyw", "pyx")
QM_LIST(a_r, "r", "rstats")
QM_LIST(e_r, "r", "s", "splus")
QM_LIST(a_raku, "p6", "perl6", "perl-6", "raku")
QM_LIST(e_raku, "p6", "pl6", "pm6", "pod6", "raku", "rakudoc", "rakumod", "rakutest")
QM_LIST(a_ruby, "ruby", "rb")
QM_LIST(e_ruby, "rb", "rake", "rbw", "ru")
QM_LIST(a_sas, "sas")
QM_LIST(e_sas, "sas")
QM_LIST(a_scala, "scala", "sc")
QM_LIST(e_scala, "sc", "scala")
QM_LIST(a_scheme, "scheme", "scm")
QM_LIST(e_scheme, "scm", "smd", "ss")
QM_LIST(a_tcl, "tcl")
QM_LIST(e_tcl, "itcl", "tcl")
QM_LIST(a_js, "javascript", "js")
QM_LIST(e_js, "js", "jsm", "mjs", "cjs", "jsx", "vue")
QM_LIST(a_sql, "sql", "mssql")
QM_LIST(e_sql, "sql")
QM_LIST(a_swift, "swift")
QM_LIST(e_swift, "swift")
QM_LIST(a_ts, "typescript", "ts")
QM_LIST(e_ts, "ts", "mts", "cts")
QM_LIST(a_tsx, "tsx")
QM_LIST(e_tsx, "tsx")
QM_LIST(a_vb, "basic", "vb", "vba", "visual-basic", "visualbasic")
QM_LIST(e_vb, "vb", "vba", "vbs")
QM_LIST(a_verilog, "systemverilog", "verilog")
QM_LIST(e_verilog, "v", "sv", "vh", "svh")
QM_LIST(a_vhdl, "vhdl")
QM_LIST(e_vhdl, "vhd", "vhdl")
QM_LIST(a_xml, "xml")
QM_LIST(e_xml, "co" "nf" "i" "g", "cs" "pr" "o" "j", "cs" "xp" "ro" "j", "db" "pr" "o" "j", "dp" "ro" "j", "fs" "pr" "o" "j", "gm" "l", "gp" "x", "km" "l", "mx" "m" "l", "pl" "is" "t", "pr" "op" "s", "re" "s" "x", "si" "te" "ma" "p", "sl" "n" "x", "sv" "g", "sx" "b" "l", "ta" "rg" "et" "s", "vb" "pr" "o" "j", "vc" "pr" "o" "j", "vc" "xp" "ro" "j", "ws" "d" "l", "wi" "xp" "ro" "j", "wx" "s", "xa" "m" "l", "xb" "l", "xl" "f", "xl" "if" "f", "xm" "l", "xs" "m" "l", "xs" "d", "xs" "l", "xs" "l" "t", "xu" "l")
QM_LIST(a_yaml, "yaml", "yml")
QM_LIST(e_yaml, "yaml", "yml")
#undef QM_LIST
// clang-format on

using L = LanguageId;
// An empty list can never match, so user_defined is not found by alias or extension, only by its
// serialised name. Plain text has no extensions either; "notes.txt" reaches it through the
// fallback in language_from_path().
constexpr std::span<const std::string_view> none{};

// Rows must stand in the numeric order of LanguageId, since row() uses the value as an index. The
// serialised name is a separate key from the aliases: "c-make" is found by
// language_from_serialised_name(), but language_from_name() knows only "cmake". If two rows shared
// an alias or an extension, the upper one would win.
const LanguageRow rows[language_count] = {
    {L::plain_text, "plain-text", "Plain text", a_plain, none},
    {L::ada, "ada", "Ada", a_ada, e_ada},
    {L::assembly, "assembly", "Assembly", a_asm, e_asm},
    {L::auto_it, "auto-it", "AutoIt", a_autoit, e_autoit},
    {L::batch, "batch", "Batch", a_batch, e_batch},
    {L::bash, "bash", "Bash", a_bash, e_bash},
    {L::c, "c", "C", a_c, e_c},
    {L::c_make, "c-make", "CMake", a_cmake, e_cmake},
    {L::cobol, "cobol", "COBOL", a_cobol, e_cobol},
    {L::common_lisp, "common-lisp", "Common Lisp", a_lisp, e_lisp},
    {L::c_sharp, "c-sharp", "C#", a_cs, e_cs},
    {L::cpp, "cpp", "C++", a_cpp, e_cpp},
    {L::css, "css", "CSS", a_css, e_css},
    {L::d, "d", "D", a_d, e_d},
    {L::dart, "dart", "Dart", a_dart, e_dart},
    {L::diff, "diff", "Diff", a_diff, e_diff},
    {L::dockerfile, "dockerfile", "Dockerfile", a_docker, e_docker},
    {L::elixir, "elixir", "Elixir", a_elixir, e_elixir},
    {L::erlang, "erlang", "Erlang", a_erlang, e_erlang},
    {L::fortran, "fortran", "Fortran", a_fortran, e_fortran},
    {L::forth, "forth", "Forth", a_forth, e_forth},
    {L::gdscript, "gdscript", "GDScript", a_gd, e_gd},
    {L::go, "go", "Go", a_go, e_go},
    {L::haskell, "haskell", "Haskell", a_hs, e_hs},
    {L::html, "html", "HTML", a_html, e_html},
    {L::ini, "ini", "INI file", a_ini, e_ini},
    {L::java, "java", "Java", a_java, e_java},
    {L::rust, "rust", "Rust", a_rust, e_rust},
    {L::json, "json", "JSON", a_json, e_json},
    {L::json5, "json5", "JSON5", a_json5, e_json5},
    {L::julia, "julia", "Julia", a_julia, e_julia},
    {L::kotlin, "kotlin", "Kotlin", a_kotlin, e_kotlin},
    {L::latex, "latex", "LaTeX", a_latex, e_latex},
    {L::lua, "lua", "Lua", a_lua, e_lua},
    {L::makefile, "makefile", "Makefile", a_make, e_make},
    {L::markdown, "markdown", "Markdown", a_md, e_md},
    {L::matlab, "matlab", "MATLAB", a_matlab, e_matlab},
    {L::nim, "nim", "Nim", a_nim, e_nim},
    {L::objective_c, "objective-c", "Objective-C", a_objc, e_objc},
    {L::ocaml, "ocaml", "OCaml", a_ocaml, e_ocaml},
    {L::pascal, "pascal", "Pascal", a_pascal, e_pascal},
    {L::perl, "perl", "Perl", a_perl, e_perl},
    {L::php, "php", "PHP", a_php, e_php},
    {L::power_shell, "power-shell", "PowerShell", a_ps1, e_ps1},
    {L::properties, "properties", "Properties file", a_props, e_props},
    {L::post_script, "post-script", "PostScript", a_ps, e_ps},
    {L::toml, "toml", "TOML", a_toml, e_toml},
    {L::python, "python", "Python", a_py, e_py},
    {L::r, "r", "R", a_r, e_r},
    {L::raku, "raku", "Raku", a_raku, e_raku},
    {L::ruby, "ruby", "Ruby", a_ruby, e_ruby},
    {L::sas, "sas", "SAS", a_sas, e_sas},
    {L::scala, "scala", "Scala", a_scala, e_scala},
    {L::scheme, "scheme", "Scheme", a_scheme, e_scheme},
    {L::tcl, "tcl", "Tcl", a_tcl, e_tcl},
    {L::java_script, "java-script", "JavaScript", a_js, e_js},
    {L::sql, "sql", "SQL", a_sql, e_sql},
    {L::swift, "swift", "Swift", a_swift, e_swift},
    {L::type_script, "type-script", "TypeScript", a_ts, e_ts},
    {L::tsx, "tsx", "TSX", a_tsx, e_tsx},
    {L::visual_basic, "visual-basic", "Visual Basic", a_vb, e_vb},
    {L::verilog, "verilog", "Verilog", a_verilog, e_verilog},
    {L::vhdl, "vhdl", "VHDL", a_vhdl, e_vhdl},
    {L::xml, "xml", "XML", a_xml, e_xml},
    {L::yaml, "yaml", "YAML", a_yaml, e_yaml},
    {L::user_defined, "user-defined", "User defined", none, none},
};

// Casting each index to a LanguageId relies on the enum running from zero without gaps up to
// language_count.
constexpr std::array<LanguageId, language_count> numeric_order = [] {
    std::array<LanguageId, language_count> all{};
    for (std::size_t i = 0; i < language_count; ++i) all[i] = static_cast<LanguageId>(i);
    return all;
}();

// Kept by hand, with plain text first and the rest roughly alphabetical, whatever their numeric
// values: Rust follows Ruby here but Java in the table above. user_defined is left out on purpose
// of listing, so a new language has to be added here as well to appear in
// language_listing_order().
constexpr LanguageId listing[] = {
    L::plain_text, L::ada,         L::assembly,    L::auto_it,     L::batch,        L::bash,    L::c,
    L::c_make,     L::cobol,       L::common_lisp, L::c_sharp,     L::cpp,          L::css,     L::d,
    L::dart,       L::diff,        L::dockerfile,  L::elixir,      L::erlang,       L::forth,   L::fortran,
    L::gdscript,   L::go,          L::haskell,     L::html,        L::ini,          L::java,    L::java_script,
    L::json,       L::json5,       L::julia,       L::kotlin,      L::latex,        L::lua,     L::makefile,
    L::markdown,   L::matlab,      L::nim,         L::objective_c, L::ocaml,        L::pascal,  L::perl,
    L::php,        L::post_script, L::power_shell, L::properties,  L::python,       L::r,       L::raku,
    L::ruby,       L::rust,        L::sas,         L::scala,       L::scheme,       L::sql,     L::swift,
    L::tcl,        L::toml,        L::tsx,         L::type_script, L::visual_basic, L::verilog, L::vhdl,
    L::xml,        L::yaml,
};
// Guards the number of entries only; a language entered twice in place of another would still
// pass.
static_assert(std::size(listing) == 65);

// No bounds check: the identifier must be one of the language_count values that have a row.
const LanguageRow& row(LanguageId language) { return rows[static_cast<std::size_t>(language)]; }

// Whole lower-cased file names that decide the language before any extension is looked at,
// tested in this order.
struct SpecialName {
    // The type must stay an aggregate. Aggregate initialisation keeps the arrays behind the two
    // initializer lists alive as long as the static table; with a constructor taking them as
    // parameters they would be gone after initialisation.
    LanguageId language;
    Names equal;
    // The prefixes end in a dot, so "dockerfile.dev" matches while "dockerfiles" does not.
    Names prefix;
};
// Covers names that the extension step cannot resolve or would resolve differently.
// "cmakelists.txt" would end as plain text, "makefile.py" would become Python, and a name such as
// ".bashrc" counts as having no extension because its only dot is the first character.
const SpecialName special_names[] = {
    {L::dockerfile, {"containerfile", "dockerfile"}, {"containerfile.", "dockerfile."}},
    {L::makefile, {"makefile", "gnumakefile", "bsdmakefile"}, {"makefile."}},
    {L::toml, {"cargo.lock"}, {}},
    {L::c_make, {"cmakelists.txt"}, {}},
    {L::properties, {".editorconfig", ".gitattributes", ".gitconfig", ".gitmodules"}, {}},
    {L::r, {".rhistory", ".rprofile"}, {}},
    {L::bash, {".bashrc", ".bash_profile", ".bash_login", ".profile", ".zshrc", ".zprofile", ".kshrc"}, {}},
};

}  // namespace

// Includes user_defined, unlike language_listing_order().
std::span<const LanguageId> all_languages() { return numeric_order; }
std::span<const LanguageId> language_listing_order() { return listing; }
std::string_view language_display_name(LanguageId language) { return row(language).display; }
std::string_view language_serialised_name(LanguageId language) { return row(language).serialised; }
std::span<const std::string_view> language_aliases(LanguageId language) { return row(language).aliases; }
std::span<const std::string_view> language_extensions(LanguageId language) { return row(language).extensions; }

// The comparison is exact, with no trimming or change of case, so "Ada" is not found while "ada"
// is.
std::optional<LanguageId> language_from_serialised_name(std::string_view name) {
    for (const auto& r : rows)
        if (r.serialised == name) return r.id;
    return std::nullopt;
}

// More forgiving than the serialised lookup: " C++ " is trimmed and lowered to "c++", which is an
// alias of cpp. Display names are not searched, and an empty or unknown name gives an empty
// result.
std::optional<LanguageId> language_from_name(std::string_view name) {
    const std::string wanted = ascii_lower(trim_unicode(name));
    for (const auto& r : rows)
        if (std::ranges::find(r.aliases, wanted) != r.aliases.end()) return r.id;
    return std::nullopt;
}

// Looks at the name only and never opens the file. "src/Foo.HPP" becomes "foo.hpp", matches no
// special name, yields the extension "hpp" and so gives cpp.
LanguageId language_from_path(const std::optional<std::filesystem::path>& path) {
    if (!path) return L::plain_text;
    const std::string raw_name = path->filename().string();
    // A path ending in a separator, such as "src/", has an empty file name.
    if (raw_name.empty()) return L::plain_text;
    const std::string name = ascii_lower(utf8_lossy(raw_name));
    // For each entry the whole names are tried before the prefixes, and a hit here skips the
    // extension step entirely.
    for (const auto& special : special_names) {
        for (std::string_view equal : special.equal)
            if (name == equal) return special.language;
        for (std::string_view prefix : special.prefix)
            if (name.starts_with(prefix)) return special.language;
    }
    // The last dot of ".." is at position 1, so the test for a leading dot below would not catch
    // it.
    if (name == "..") return L::plain_text;
    const auto dot = name.rfind('.');
    // A name without a dot, such as "readme", has no extension. A single dot at the start, as in
    // ".gitignore", marks a hidden file and not an extension.
    if (dot == std::string::npos || dot == 0) return L::plain_text;
    // Only the part after the last dot counts: "index.d.ts" gives "ts" and therefore TypeScript. A
    // name ending in a dot gives an empty extension, which no row lists, so it ends as plain text.
    // The view points into name and is valid only while that string lives.
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    for (const auto& r : rows)
        if (std::ranges::find(r.extensions, extension) != r.extensions.end()) return r.id;
    return L::plain_text;
}

// The set lists exclusions, so an empty set leaves every language enabled.
bool is_language_enabled(const std::set<LanguageId>& disabled_languages, LanguageId language) {
    return !disabled_languages.contains(language);
}

}  // namespace quillmark
