// Importing user-defined languages, their Function List parsers and auto-completion word lists
// from the XML files of the Riroriz++ editor, and removing them again. Each command is a pure
// step from the current settings to the new ones (plus the status text and warnings the window
// shows); a failure carries the text to show and changes nothing. Files are read with bounds:
// regular files only, at most 1 MiB, UTF-8, no document type declaration, 65,536 nodes.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/languages/completion_api.hpp"
#include "quillmark/languages/user_language.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

inline constexpr std::size_t udl_import_file_limit = 32;
inline constexpr std::size_t udl_import_byte_limit = 1'048'576;
inline constexpr std::size_t udl_import_node_limit = 65'536;
inline constexpr std::size_t udl_import_warning_limit = 16;

// A parsed XML document; the reader's own type stays inside the unit.
class UdlDocument {
public:
    ~UdlDocument();
    UdlDocument(const UdlDocument&) = delete;
    UdlDocument& operator=(const UdlDocument&) = delete;
    struct Impl;
    [[nodiscard]] const Impl& impl() const { return *impl_; }
    explicit UdlDocument(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// Drops one byte-order mark; "UDL XML is invalid: …" or "UDL XML contains more than 65536 nodes".
[[nodiscard]] std::expected<std::unique_ptr<UdlDocument>, std::string> parse_udl_document(std::string_view text);
// Every `UserLang` element with a usable name, in document order, at most `room` of them.
[[nodiscard]] std::vector<UserLanguage> read_user_languages(const UdlDocument& document, std::size_t room);

// The file's bytes, or the failure text with the display path.
[[nodiscard]] std::expected<std::string, std::string> read_udl_import_file(const std::filesystem::path& path);

struct UserLanguageImport {
    Settings settings;
    std::string status;
    std::vector<std::string> warnings;  // at most 16
};

// Steps from the chosen paths to the new settings; nothing is changed on failure.
[[nodiscard]] std::expected<UserLanguageImport, std::string> import_user_language_files(
    const Settings& settings, std::span<const std::filesystem::path> paths);
// The same from texts already read, each with the path it came from.
[[nodiscard]] std::expected<UserLanguageImport, std::string> import_user_language_texts(
    const Settings& settings, std::span<const std::pair<std::filesystem::path, std::string>> files);

struct SettingsChange {
    Settings settings;
    std::string status;
};

// "Removed user language …"; fails only when the settings would not be saved.
[[nodiscard]] std::expected<SettingsChange, std::string> remove_user_language(const Settings& settings,
                                                                              std::string_view name);

// The auto-completion word list of one XML text for the named language.
[[nodiscard]] std::expected<CompletionApi, std::string> read_completion_api(std::string_view text,
                                                                            std::string_view language);
// "Imported N NAME API keywords (F functions)".
[[nodiscard]] std::expected<SettingsChange, std::string> import_completion_api_file(const Settings& settings,
                                                                                    std::string_view language,
                                                                                    const std::filesystem::path& path);
// "Removed NAME completion API".
[[nodiscard]] std::expected<SettingsChange, std::string> remove_completion_api(const Settings& settings,
                                                                               std::string_view name);

// The refusal text when the settings would not serialise within what the loader reads.
[[nodiscard]] std::optional<std::string> settings_size_refusal(const Settings& settings);

}  // namespace quillmark
