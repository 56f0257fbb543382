/*
 * Chooses how a linked file is opened: in the editor, as a shortcut, or by the default application
 * with or without a question first. linked_file_road tries its tests in a fixed order and the
 * first match wins, so a file the editor recognises goes there even when it is executable. Names
 * and extensions are lowered before lookup, so entries in the tables here must be lower case.
 */
#include "quillmark/files/linked_files.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/files/file_dialogs.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/languages/language.hpp"

namespace quillmark {

namespace {

constexpr std::array<std::string_view, 6> text_file_names = {"cargo.lock", "containerfile", "dockerfile",
                                                             "license",    "makefile",      "readme"};

// Extensions of files that run code when the default application opens them.
constexpr std::array<std::string_view, 13> runnable_extensions = {
    "exe", "com", "bat", "cmd", "msi", "scr", "ps1", "vbs", "jar", "sh", "desktop", "appimage", "run"};

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters pass through whatever the
// locale.
std::string ascii_lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The lowered extension without its dot; none when it is not valid Unicode.
std::optional<std::string> lowered_extension(const std::filesystem::path& path) {
    // The standard library sees no extension in ".bashrc", which gives none, whereas "name." has
    // the extension "." and gives an empty string.
    const std::string extension = path.extension().string();
    if (extension.empty() || !is_valid_utf8(extension)) return std::nullopt;
    return ascii_lower(extension.substr(1));
}

bool can_run(const std::filesystem::path& path, const std::filesystem::file_status& status) {
    using std::filesystem::perms;
    // One execute bit is enough, whether it is set for owner, group or others. The extension
    // counts only when no such bit is set.
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none) {
        return true;
    }
    const auto extension = lowered_extension(path);
    return extension && std::ranges::find(runnable_extensions, *extension) != runnable_extensions.end();
}

}  // namespace

bool opens_in_editor(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error code overload, a file whose status cannot be read gives false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // Plain text does not settle the matter; such a file still needs a known name, such as
    // "Makefile", or a known extension.
    if (language_from_path(path) != LanguageId::plain_text) return true;
    const std::string name = path.filename().string();
    if (is_valid_utf8(name) && std::ranges::find(text_file_names, ascii_lower(name)) != text_file_names.end()) {
        return true;
    }
    const auto extension = lowered_extension(path);
    if (!extension) return false;
    const auto table = text_file_extensions();
    return std::ranges::find(table, *extension) != table.end();
}

LinkedFileRoad linked_file_road(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A failed status query counts as missing too, for instance when a parent directory may not be
    // searched.
    if (ec || !std::filesystem::exists(status)) return LinkedFileRoad::missing;
    if (has_shortcut_extension(path)) return LinkedFileRoad::shortcut;
    if (opens_in_editor(path)) return LinkedFileRoad::editor;
    // On directories the execute bits mean permission to search, so without the directory test
    // ordinary folders would raise the question.
    if (!std::filesystem::is_directory(status) && can_run(path, status)) return LinkedFileRoad::opener_after_question;
    return LinkedFileRoad::opener;
}

std::string linked_file_question(const std::filesystem::path& path) {
    return "Open " + display_path(path) + " with its default application?";
}

}  // namespace quillmark
