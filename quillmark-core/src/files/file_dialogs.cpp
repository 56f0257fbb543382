/*
 * Supplies what file dialogs need before they open: the extension filters and the folder to start
 * in. One constant table feeds both the plain extension list and the text filter, so an edit there
 * reaches both. The start folder is worked out afresh on each call from the preference and, in one
 * mode, the active document; an empty result means no folder is proposed.
 */
#include "quillmark/files/file_dialogs.hpp"

#include <sys/stat.h>

#include <array>

namespace quillmark {

namespace {

// Entries are lower case and carry no leading dot. The array size is written out, so change it
// with the list: too small fails to compile, too large leaves empty entries at the end.
constexpr std::array<std::string_view, 202> text_extensions = {
    "txt",        "md",      "markdown", "mdown",   "mdx",
    "mkd",        "mkdn",    "cfg",      "cf",      "conf",
    "properties", "diff",    "patch",    "csv",     "ini",
    "log",        "rs",      "ada",      "adb",     "ads",
    "asm",        "bash",    "bsh",      "command", "csh",
    "ksh",        "sh",      "zsh",      "c",       "lex",
    "cmake",      "cbl",     "cbd",      "cdb",     "cdc",
    "cob",        "cpy",     "copy",     "lst",     "lisp",
    "lsp",        "h",       "cc",       "cp",      "cpp",
    "cxx",        "hh",      "hpp",      "hxx",     "inl",
    "ino",        "cs",      "csx",      "css",     "bat",
    "cmd",        "nt",      "d",        "dart",    "erl",
    "hrl",        "f",       "for",      "f77",     "f90",
    "f95",        "f2k",     "f23",      "gd",      "go",
    "hs",         "las",     "lhs",      "hta",     "htm",
    "html",       "shtm",    "shtml",    "xht",     "xhtml",
    "inf",        "url",     "wer",      "java",    "toml",
    "json",       "json5",   "jsonc",    "tex",     "sty",
    "lua",        "m",       "mm",       "ml",      "mli",
    "sml",        "thy",     "pas",      "pp",      "p",
    "inc",        "lpr",     "dpr",      "mak",     "make",
    "mk",         "perl",    "pl",       "plx",     "pm",
    "t",          "php",     "php3",     "php4",    "php5",
    "phtml",      "phps",    "phpt",     "ps",      "ps1",
    "psd1",       "psm1",    "py",       "pxd",     "pxi",
    "pyi",        "pyw",     "pyx",      "r",       "s",
    "splus",      "rb",      "rake",     "rbw",     "ru",
    "sas",        "sc",      "scala",    "scm",     "smd",
    "ss",         "tcl",     "itcl",     "js",      "jsm",
    "mjs",        "cjs",     "jsx",      "vue",     "sql",
    "swift",      "ts",      "mts",      "cts",     "tsx",
    "vb",         "vba",     "vbs",      "v",       "sv",
    "vh",         "svh",     "vhd",      "vhdl",    "containerfile",
    "dockerfile", "config",  "csproj",   "csxproj", "dbproj",
    "dproj",      "fsproj",  "gml",      "gpx",     "kml",
    "mxml",       "plist",   "props",    "resx",    "sitemap",
    "slnx",       "svg",     "sxbl",     "targets", "vbproj",
    "vcproj",     "vcxproj", "wsdl",     "wixproj", "wxs",
    "xaml",       "xbl",     "xlf",      "xliff",   "xml",
    "xsml",       "xsd",     "xsl",      "xslt",    "xul",
    "yaml",       "yml",
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const std::string_view> text_file_extensions() { return text_extensions; }

FileDialogFilter text_files_filter() {
    // The filter holds its own strings, hence the copy from the table's views.
    return {"Text files", std::vector<std::string>(text_extensions.begin(), text_extensions.end())};
}

FileDialogFilter windows_shortcuts_filter() { return {"Windows shortcuts", {"lnk"}}; }

std::optional<std::filesystem::path> dialog_start_directory(const DocumentManager& manager,
                                                            const DefaultDirectoryPreferences& preference) {
    switch (preference.mode) {
        case DefaultDirectoryMode::follow_current_document: {
            const DocumentEntry* active = manager.active_document_entry();
            // An untitled document, or a bare relative name such as "notes.txt", has no folder to
            // offer; "/home/a/notes.txt" gives "/home/a".
            if (active == nullptr || !active->path || !active->path->has_parent_path()) return std::nullopt;
            return active->path->parent_path();
        }
        case DefaultDirectoryMode::remember_last_used:
            return std::nullopt;
        case DefaultDirectoryMode::fixed:
            // Only this mode goes on to the checks below; the others have returned and never look
            // at the preferred directory.
            break;
    }
    if (!preference.directory) return std::nullopt;
    // Checked on every call, since the folder may have been removed or replaced after it was
    // chosen; a failed lstat counts as no folder.
    struct stat info {};
    // A real folder only: a link to one does not count.
    if (::lstat(preference.directory->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return *preference.directory;
}

}  // namespace quillmark
