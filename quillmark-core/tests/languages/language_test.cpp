/*
 * Checks the language registry against literal tables: numbers, names, aliases, extensions,
 * special file names and listing order. The main table is one text that the first test splits into
 * rows and fields, then looks up in both directions, from language to data and from data back to
 * language. Three text lookups are kept apart: the serialised name must match exactly, a typed
 * name is trimmed and lower-cased first, and a path goes through special file names before its
 * last extension. The remaining tests cover uniqueness, edge cases of those lookups, and the set
 * of disabled languages.
 */
#include "quillmark/languages/language.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using L = LanguageId;

// Every row of the registry: number, serialised name, display name, accepted names and extensions.
constexpr std::string_view registry_table = R"(0|plain-text|Plain text|normal, plain, plaintext, text|
1|ada|Ada|ada|ada, adb, ads
2|assembly|Assembly|asm, assembly|asm
3|auto-it|AutoIt|autoit, au3|au3
4|batch|Batch|batch, bat, cmd|bat, cmd, nt
5|bash|Bash|bash, sh, shell|bash, bsh, command, csh, ksh, sh, zsh
6|c|C|c|c, h, lex
7|c-make|CMake|cmake|cmake
8|cobol|COBOL|cob, cobol|cbl, cbd, cdb, cdc, cob, cpy, copy, lst
9|common-lisp|Common Lisp|common-lisp, commonlisp, lisp|lisp, lsp
10|c-sharp|C#|c#, cs, csharp|cs, csx
11|cpp|C++|c++, cpp|cc, cp, cpp, cxx, hh, hpp, hxx, inl, ino
12|css|CSS|css|css
13|d|D|d, dlang|d
14|dart|Dart|dart|dart
15|diff|Diff|diff, patch|diff, patch
16|dockerfile|Dockerfile|containerfile, docker, dockerfile|containerfile, dockerfile
17|elixir|Elixir|elixir, ex, exs|ex, exs
18|erlang|Erlang|erlang, erl|erl, hrl
19|fortran|Fortran|fortran, f90|f, for, f77, f90, f95, f2k, f23
20|forth|Forth|forth, fth|4th, forth, fth
21|gdscript|GDScript|gd, gdscript|gd
22|go|Go|go, golang|go
23|haskell|Haskell|haskell, hs|hs, las, lhs
24|html|HTML|html|hta, htm, html, shtm, shtml, xht, xhtml
25|ini|INI file|ini, inifile|inf, ini, url, wer
26|java|Java|java|java
27|rust|Rust|rust, rs|rs
28|json|JSON|json|json
29|json5|JSON5|json5, jsonc|json5, jsonc
30|julia|Julia|julia, jl|jl
31|kotlin|Kotlin|kotlin, kt, kts|kt, kts
32|latex|LaTeX|latex, tex|tex, sty
33|lua|Lua|lua|lua
34|makefile|Makefile|make, makefile|mak, make, mk
35|markdown|Markdown|markdown, md|markdown, md, mdown, mdx, mkd, mkdn
36|matlab|MATLAB|matlab|m
37|nim|Nim|nim, nimrod|nim
38|objective-c|Objective-C|objective-c, objectivec, objc|mm
39|ocaml|OCaml|caml, ocaml|ml, mli, sml, thy
40|pascal|Pascal|pascal, delphi|pas, pp, p, inc, lpr, dpr
41|perl|Perl|perl, pl|perl, pl, plx, pm, t
42|php|PHP|php|php, php3, php4, php5, phtml, phps, phpt
43|power-shell|PowerShell|powershell, ps1|ps1, psd1, psm1
44|properties|Properties file|java-properties, properties, props|cf, cfg, conf, properties
45|post-script|PostScript|postscript, ps|ps
46|toml|TOML|toml|toml
47|python|Python|python, py|pxd, pxi, py, pyi, pyw, pyx
48|r|R|r, rstats|r, s, splus
49|raku|Raku|p6, perl6, perl-6, raku|p6, pl6, pm6, pod6, raku, rakudoc, rakumod, rakutest
50|ruby|Ruby|ruby, rb|rb, rake, rbw, ru
51|sas|SAS|sas|sas
52|scala|Scala|scala, sc|sc, scala
53|scheme|Scheme|scheme, scm|scm, smd, ss
54|tcl|Tcl|tcl|itcl, tcl
55|java-script|JavaScript|javascript, js|js, jsm, mjs, cjs, jsx, vue
56|sql|SQL|sql, mssql|sql
57|swift|Swift|swift|swift
58|type-script|TypeScript|typescript, ts|ts, mts, cts
59|tsx|TSX|tsx|tsx
60|visual-basic|Visual Basic|basic, vb, vba, visual-basic, visualbasic|vb, vba, vbs
61|verilog|Verilog|systemverilog, verilog|v, sv, vh, svh
62|vhdl|VHDL|vhdl|vhd, vhdl
63|xml|XML|xml|config, csproj, csxproj, dbproj, dproj, fsproj, gml, gpx, kml, mxml, plist, props, resx, sitemap, slnx, svg, sxbl, targets, vbproj, vcproj, vcxproj, wsdl, wixproj, wxs, xaml, xbl, xlf, xliff, xml, xsml, xsd, xsl, xslt, xul
64|yaml|YAML|yaml, yml|yaml, yml
65|user-defined|User defined||)";

// Splits on a comma followed by a space and returns owned strings. For "c, h, lex" the start moves
// from 0 to 3 to 6 and then to 11, past the length of 9, which ends the loop. Empty text gives an
// empty list rather than one empty item, which is what rows without aliases or extensions need.
std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(", ", start);
        if (end == std::string_view::npos) end = text.size();
        items.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return items;
}

// Each line is number, serialised name, display name, aliases and extensions, separated by bars.
// The two list fields may be empty, but their bars must stay, as in the last row, which ends in
// two bars and still yields five fields.
TEST(LanguageRegistry, EveryRowOfTheTableHoldsEveryField) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < registry_table.size()) {
        std::size_t end = registry_table.find('\n', start);
        // The last row has no newline after it, so the end of the text closes it.
        if (end == std::string_view::npos) end = registry_table.size();
        const std::string_view line = registry_table.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        std::size_t field_start = 0;
        // Collects the fields that are followed by a bar; the bar position is assigned in the
        // condition before the body uses it.
        for (std::size_t bar; (bar = line.find('|', field_start)) != std::string_view::npos; field_start = bar + 1)
            fields.emplace_back(line.substr(field_start, bar - field_start));
        // The last field has no bar after it, so it is added here, even when it is empty.
        fields.emplace_back(line.substr(field_start));
        // Must come before the fields are indexed, since a short row would otherwise be read past
        // its end.
        ASSERT_EQ(fields.size(), 5u) << line;
        const L language = static_cast<L>(std::stoi(fields[0]));
        // The number must equal the count of rows read so far, so the table has to follow the enum
        // from 0 without gaps or repeats.
        ASSERT_EQ(static_cast<std::size_t>(language), count) << line;
        ++count;
        EXPECT_EQ(language_serialised_name(language), fields[1]);
        EXPECT_EQ(language_from_serialised_name(fields[1]), language);
        EXPECT_EQ(language_display_name(language), fields[2]);
        const auto names = split_list(fields[3]);
        // Compares whole vectors, so the order of the aliases counts as well as their content. The
        // begin and end iterators come from two separate calls, which therefore have to refer to
        // the same storage.
        EXPECT_EQ(std::vector<std::string>(language_aliases(language).begin(), language_aliases(language).end()), names)
            << line;
        for (const auto& name : names) EXPECT_EQ(language_from_name(name), language) << name;
        const auto extensions = split_list(fields[4]);
        EXPECT_EQ(std::vector<std::string>(language_extensions(language).begin(), language_extensions(language).end()),
                  extensions)
            << line;
        // The stem "file" is no special file name, so the extension alone decides here. An
        // extension and an alias with the same spelling may lead to different languages: "props"
        // is an alias of the properties language but an extension of XML.
        for (const auto& extension : extensions)
            EXPECT_EQ(language_from_path(std::filesystem::path("dir/file." + extension)), language) << extension;
    }
    // Rows 0 to 65 make 66; this also catches a table that was cut short, which the loop alone
    // would accept.
    EXPECT_EQ(count, 66u);
}

TEST(LanguageRegistry, SpecialFileNamesAndListingOrderFollowTheirTables) {
    // These are spelled in lower case, and several have no extension to fall back on: neither
    // "lock" nor "txt" is in the registry, so cargo.lock and cmakelists.txt are recognised by
    // their whole name alone.
    const std::pair<L, std::vector<std::string>> whole_names[] = {
        {L::dockerfile, {"containerfile", "dockerfile"}},
        {L::makefile, {"makefile", "gnumakefile", "bsdmakefile"}},
        {L::toml, {"cargo.lock"}},
        {L::c_make, {"cmakelists.txt"}},
        {L::properties, {".editorconfig", ".gitattributes", ".gitconfig", ".gitmodules"}},
        {L::r, {".rhistory", ".rprofile"}},
        {L::bash, {".bashrc", ".bash_profile", ".bash_login", ".profile", ".zshrc", ".zprofile", ".kshrc"}},
    };
    for (const auto& [language, names] : whole_names)
        for (const auto& name : names)
            EXPECT_EQ(language_from_path(std::filesystem::path("dir/" + name)), language) << name;
    // Only Dockerfile and Makefile names match as prefixes; the others fall through to the extension.
    const std::pair<std::string_view, L> prefixed[] = {
        {"Containerfile.py", L::dockerfile}, {"dockerfile.py", L::dockerfile}, {"Makefile.py", L::makefile},
        {"gnumakefile.py", L::python},       {"cargo.lock.py", L::python},     {".profile.py", L::python},
    };
    // The "py" ending shows which rule won: a prefix match beats a known extension, so Makefile.py
    // is a makefile, while gnumakefile.py is Python.
    for (const auto& [name, language] : prefixed)
        EXPECT_EQ(language_from_path(std::filesystem::path(name)), language) << name;

    // This order is neither the enum order nor strictly alphabetical: Batch precedes Bash, and
    // Visual Basic precedes Verilog. Sorting by display name would therefore change it. Each piece
    // but the last must end in a comma and a space, because the pieces join into one text that is
    // split on that pair.
    const std::string_view listing_names =
        "Plain text, Ada, Assembly, AutoIt, Batch, Bash, C, CMake, COBOL, Common Lisp, C#, C++, CSS, D, Dart, "
        "Diff, Dockerfile, Elixir, Erlang, Forth, Fortran, GDScript, Go, Haskell, HTML, INI file, Java, "
        "JavaScript, JSON, JSON5, Julia, Kotlin, LaTeX, Lua, Makefile, Markdown, MATLAB, Nim, Objective-C, "
        "OCaml, Pascal, Perl, PHP, PostScript, PowerShell, Properties file, Python, R, Raku, Ruby, Rust, SAS, "
        "Scala, Scheme, SQL, Swift, Tcl, TOML, TSX, TypeScript, Visual Basic, Verilog, VHDL, XML, YAML";
    std::vector<std::string> shown;
    for (L language : language_listing_order()) shown.emplace_back(language_display_name(language));
    EXPECT_EQ(shown, split_list(listing_names));
}

// Spot checks on fixed numbers guard against reordering the enum. The values don't follow the
// alphabet: rust sits at 27, between java and json.
TEST(LanguageRegistry, TablesCoverEveryValueInFixedOrder) {
    ASSERT_EQ(all_languages().size(), 66u);
    EXPECT_EQ(static_cast<int>(L::rust), 27);
    EXPECT_EQ(static_cast<int>(L::toml), 46);
    EXPECT_EQ(static_cast<int>(L::java_script), 55);
    EXPECT_EQ(static_cast<int>(L::user_defined), 65);
    // A failed insert reveals a duplicate. An alias or extension held by two languages could lead
    // a lookup to only one of them.
    std::set<std::string_view> aliases;
    std::set<std::string_view> extensions;
    std::set<std::string_view> serialised;
    for (L language : all_languages()) {
        EXPECT_FALSE(language_display_name(language).empty());
        EXPECT_EQ(language_from_serialised_name(language_serialised_name(language)), language);
        EXPECT_TRUE(serialised.insert(language_serialised_name(language)).second);
        for (auto alias : language_aliases(language)) EXPECT_TRUE(aliases.insert(alias).second) << alias;
        for (auto extension : language_extensions(language))
            EXPECT_TRUE(extensions.insert(extension).second) << extension;
    }
    // A serialised name is matched exactly, without case folding or aliases: JavaScript's is
    // "java-script", so both of these spellings are refused.
    EXPECT_EQ(language_from_serialised_name("javascript"), std::nullopt);
    EXPECT_EQ(language_from_serialised_name("Java-Script"), std::nullopt);
    EXPECT_EQ(language_display_name(L::ini), "INI file");
    EXPECT_EQ(language_display_name(L::user_defined), "User defined");
}

TEST(LanguageRegistry, ListingOrderHoldsEveryBuiltInLanguageOnce) {
    const auto listing = language_listing_order();
    ASSERT_EQ(listing.size(), 65u);
    // A set of the same size as the list rules out repeats. Together with the absence of
    // user_defined checked below, 65 distinct entries out of 66 languages leave no other language
    // out.
    EXPECT_EQ(std::set<L>(listing.begin(), listing.end()).size(), 65u);
    // Forth and Fortran swap places here compared with the enum, where fortran is 19 and forth 20.
    EXPECT_EQ(listing[19], L::forth);
    EXPECT_EQ(listing[20], L::fortran);
    EXPECT_EQ(listing[27], L::java_script);
    EXPECT_EQ(listing.back(), L::yaml);
    EXPECT_FALSE(std::set<L>(listing.begin(), listing.end()).contains(L::user_defined));
}

// Trimming covers Unicode spaces such as U+00A0 and U+3000, not just ASCII ones. Serialised and
// display names aren't accepted as such; they work when their lower-case form is also an alias. So
// "common-lisp" and "Rust" are found, while "c-sharp" and "Plain text" are not.
TEST(LanguageRegistry, NamesAreTrimmedLowerCasedAndExact) {
    const std::pair<std::string_view, std::optional<L>> cases[] = {
        {"  Python\t", L::python},
        {"C#", L::c_sharp},
        {"JS", L::java_script},
        {"Perl-6", L::raku},
        {"yml", L::yaml},
        {"\u00a0go\u3000", L::go},
        {"common-lisp", L::common_lisp},
        {"objective-c", L::objective_c},
        {"visual-basic", L::visual_basic},
        {"props", L::properties},
        {"ps1", L::power_shell},
        {"c-sharp", std::nullopt},
        {"java-script", std::nullopt},
        {"type-script", std::nullopt},
        {"power-shell", std::nullopt},
        {"post-script", std::nullopt},
        {"auto-it", std::nullopt},
        {"c-make", std::nullopt},
        {"plain-text", std::nullopt},
        {"user-defined", std::nullopt},
        {"Plain text", std::nullopt},
        {"Common Lisp", std::nullopt},
        {"INI file", std::nullopt},
        {"Visual Basic", std::nullopt},
        {"User defined", std::nullopt},
        {"Rust", L::rust},
        {"", std::nullopt},
        {"PYTHON", L::python},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(language_from_name(name), expected) << name;
}

TEST(LanguageRegistry, DetectsFromSpecialNamesThenLastExtension) {
    // Only the last extension counts, so a.tar.gz is looked up as "gz" and ends as plain text. A
    // special name must also stand at the start: my.makefile and settings.bashrc are not
    // recognised, because neither ending is a registered extension.
    const std::pair<std::string_view, L> cases[] = {
        {"CMakeLists.txt", L::c_make},
        {"Makefile.am", L::makefile},
        {"Dockerfile.dev", L::dockerfile},
        {"Containerfile.prod", L::dockerfile},
        {"GNUmakefile", L::makefile},
        {"MAKEFILE", L::makefile},
        {"makefile.in", L::makefile},
        {"my.makefile", L::plain_text},
        {"Cargo.lock", L::toml},
        {".bashrc", L::bash},
        {".profile", L::bash},
        {".gitconfig", L::properties},
        {".Rprofile", L::r},
        {"settings.bashrc", L::plain_text},
        {"FILE.PY", L::python},
        {"name.", L::plain_text},
        {"README", L::plain_text},
        {"a.tar.gz", L::plain_text},
        {"x.props", L::xml},
        {"x.ps1", L::power_shell},
        {"x.m", L::matlab},
        {"x.mm", L::objective_c},
        {"x.h", L::c},
        {"x.hpp", L::cpp},
        {"x.s", L::r},
        {"x.t", L::perl},
        {"x.inc", L::pascal},
        {"x.v", L::verilog},
        {"x.vue", L::java_script},
        {"dir/sub/x.rakumod", L::raku},
        {"..", L::plain_text},
        {".hidden", L::plain_text},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(language_from_path(std::filesystem::path(name)), expected) << name;
    // Having no path at all is valid input and gives plain text.
    EXPECT_EQ(language_from_path(std::nullopt), L::plain_text);
    // Bytes that are not UTF-8 never fail the lookup.
    EXPECT_EQ(language_from_path(std::filesystem::path("bad\xff.p\xfey")), L::plain_text);
    // The bad byte is in the stem here, so the extension "py" is still found; in the line before,
    // it breaks the extension itself. A hex escape takes in all hex digits that follow it, so the
    // character after one must not be a digit or a letter from a to f.
    EXPECT_EQ(language_from_path(std::filesystem::path("bad\xff.py")), L::python);
}

TEST(LanguageRegistry, EnabledUnlessDisabled) {
    // The first argument holds the disabled languages, so an empty set leaves Python enabled, and
    // disabling Python has no effect on Rust.
    EXPECT_TRUE(is_language_enabled({}, L::python));
    EXPECT_FALSE(is_language_enabled({L::python}, L::python));
    EXPECT_TRUE(is_language_enabled({L::python}, L::rust));
}

}  // namespace
}  // namespace quillmark
