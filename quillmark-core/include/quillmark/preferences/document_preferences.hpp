// The persisted groups of documents and files: languages on offer, new documents, the default
// folder of the file dialogs and backups. Plain values with their defaults as member initialisers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

enum class DefaultDirectoryMode : std::uint8_t { follow_current_document, remember_last_used, fixed };
enum class FileBackupMode : std::uint8_t { none, simple, verbose };

struct LanguagePreferences {
    bool compact_menu = true;
    std::set<LanguageId> disabled_languages;  // ordered by language number
    bool operator==(const LanguagePreferences&) const = default;
};

struct NewDocumentPreferences {
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::cr_lf;
    LanguageId language = LanguageId::plain_text;
    bool operator==(const NewDocumentPreferences&) const = default;
};

struct DefaultDirectoryPreferences {
    DefaultDirectoryMode mode = DefaultDirectoryMode::follow_current_document;
    std::optional<std::filesystem::path> directory;
    bool operator==(const DefaultDirectoryPreferences&) const = default;
};

struct BackupPreferences {
    bool session_snapshot_enabled = true;
    std::uint16_t snapshot_interval_seconds = 7;
    FileBackupMode file_backup_mode = FileBackupMode::none;
    std::optional<std::filesystem::path> custom_backup_directory;
    bool operator==(const BackupPreferences&) const = default;
};

}  // namespace quillmark

// ---- Names of the enumerations as settings.json writes them (index = value).
QUILLMARK_ENUM_NAMES(DefaultDirectoryMode, "follow_current_document", "remember_last_used", "fixed")
QUILLMARK_ENUM_NAMES(FileBackupMode, "none", "simple", "verbose")
