/*
 * Checks what a file dialog is offered before it opens: the extension lists of its filters and the
 * folder it starts in. The start folder is worked out from the preference together with the
 * manager's active document, so the second test changes both step by step, and each check builds
 * on the state left by the one before.
 */
#include "quillmark/files/file_dialogs.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

// The lists are compared as vectors, so a missing, doubled or moved extension fails, not only an
// unknown one. Extensions are written in lower case and without a leading dot.
TEST(FileDialogs, TextFilterHoldsTheBuiltInExtensionsInOrder) {
    const FileDialogFilter filter = text_files_filter();
    EXPECT_EQ(filter.name, "Text files");
    const std::vector<std::string> expected{"txt",        "md",      "markdown", "mdown",   "mdx",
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
                                            "yaml",       "yml"};
    // Guards the list in this test against slips in editing. An extension added to the filter
    // needs both the list and this count changed, and a wrong count stops the test before the
    // lists are compared.
    ASSERT_EQ(expected.size(), 202U);
    EXPECT_EQ(filter.extensions, expected);
    EXPECT_EQ(windows_shortcuts_filter().extensions, std::vector<std::string>{"lnk"});
}

// An empty result means that no start folder is proposed. The preference is left as constructed at
// first, and in that state the folder comes from the active document.
TEST(FileDialogs, StartFolderFollowsThePreference) {
    testing::ScratchDir dir;
    DocumentManager manager;
    DefaultDirectoryPreferences preference;
    EXPECT_FALSE(dialog_start_directory(manager, preference));  // no active document
    DocumentContent content;
    // The file itself is not created: the folder is taken from the document's path, and the
    // scratch folder is the part that exists.
    content.path = dir / "notes.txt";
    (void)manager.add_document_entry(content, {});
    EXPECT_EQ(dialog_start_directory(manager, preference), dir.path());
    (void)manager.add_document_entry(DocumentContent{}, {});  // untitled and active
    // The first document is still open and has a folder, but only the active one counts, so an
    // untitled active document gives no folder instead of borrowing another's.
    EXPECT_FALSE(dialog_start_directory(manager, preference));

    preference.mode = DefaultDirectoryMode::remember_last_used;
    // With this mode and the untitled document still active, no folder is proposed either.
    EXPECT_FALSE(dialog_start_directory(manager, preference));
    preference.mode = DefaultDirectoryMode::fixed;
    std::filesystem::create_directory(dir / "fixed");
    std::filesystem::create_directory_symlink(dir / "fixed", dir / "link");
    preference.directory = dir / "fixed";
    // The fixed folder does not depend on the documents: the active one is still untitled, and the
    // folder is given all the same.
    EXPECT_EQ(dialog_start_directory(manager, preference), dir / "fixed");
    preference.directory = dir / "link";
    // The link leads to the very folder accepted above, yet it is refused, so the fixed folder has
    // to be a real directory and not a symbolic link to one.
    EXPECT_FALSE(dialog_start_directory(manager, preference));
    preference.directory = dir / "deleted";
    // Nothing was created under this name. A fixed folder that does not exist gives no start
    // folder, and neither its parent nor the active document's folder takes its place.
    EXPECT_FALSE(dialog_start_directory(manager, preference));
}

}  // namespace
}  // namespace quillmark
