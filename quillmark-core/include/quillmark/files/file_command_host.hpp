// What the file commands need of the window around them: the open documents and their tabs, the
// settings, the clock, status texts, message boxes, save dialogs and the window-side follow-ups of
// a save or an open (editor views, language, syntax, watchers, recovery, plugins). The app
// implements it over its state; tests implement it with scripted answers. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/documents/document_history.hpp"
#include "quillmark/documents/document_manager.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/files/file_dialogs.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/files/open_options.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

enum class QuestionAnswer : std::uint8_t { yes, no, cancel };  // a closed box counts as cancel
enum class QuestionButtons : std::uint8_t { yes_no, yes_no_cancel };
enum class MessageLevel : std::uint8_t { information, warning, error };

struct Question {
    std::string title;
    std::string text;
    QuestionButtons buttons = QuestionButtons::yes_no_cancel;
    MessageLevel icon = MessageLevel::warning;
    // Enter answers No: for questions whose Yes could run something.
    bool no_by_default = false;
    // The labels of the Yes and No buttons when the answers need words of their own.
    std::optional<std::string> yes_label;
    std::optional<std::string> no_label;
};

// One replacement of a document's text: bytes [start, end) become `replacement`, a view into the
// new text that lives as long as the call the replacement is made in.
struct TextReplacement {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view replacement;
    // The whole text after the replacement when it is at hand already (a read builds it off the
    // window thread); empty otherwise.
    Rope text_after;
    friend bool operator==(const TextReplacement& a, const TextReplacement& b) {
        return a.start == b.start && a.end == b.end && a.replacement == b.replacement;
    }
};

// Whether the editor keeps a reload as one undo step or forgets its undo history with it.
enum class ReloadUndo : std::uint8_t { kept, cleared };

struct SaveDialogRequest {
    std::string title;
    std::string proposed_name;
    bool text_files_filter = true;
    bool use_start_folder = true;                       // the dialog start folder of the preferences
    std::optional<std::filesystem::path> start_folder;  // this folder instead, when given
    std::optional<FileDialogFilter> filter;             // instead of the text files filter
    std::vector<FileDialogFilter> further_filters;      // offered after `filter`, in order
};

// The text of an error box about one file: when the error text does not name the file, its
// display path comes first, on a line of its own, so that the box says which file failed.
[[nodiscard]] std::string file_error_box_text(const std::filesystem::path& path, const std::string& text);

class FileCommandHost {
public:
    virtual ~FileCommandHost() = default;

    [[nodiscard]] virtual DocumentManager& documents() = 0;
    [[nodiscard]] virtual const SplitLayout& split_layout() = 0;
    virtual void update_split_layout(const std::function<void(SplitLayout&)>& change) = 0;
    [[nodiscard]] virtual Settings& settings() = 0;
    [[nodiscard]] virtual const Clock& clock() = 0;
    [[nodiscard]] virtual ReadOnlyPolicy read_only_policy() = 0;

    virtual void set_status_text(std::string text) = 0;
    virtual void show_error_dialog(std::string title, std::string text) = 0;
    virtual void show_warning_dialog(std::string title, std::string text) = 0;
    [[nodiscard]] virtual QuestionAnswer ask(const Question& question) = 0;
    // The save dialog on the window thread, returning when it closes.
    [[nodiscard]] virtual std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request) = 0;
    // The save dialog off the window thread; the answer comes back later on the window thread.
    virtual void start_save_dialog(const SaveDialogRequest& request,
                                   std::function<void(std::optional<std::filesystem::path>)> on_answer) = 0;

    // Adds the entry with its editor view and tab, and makes it active.
    [[nodiscard]] virtual std::expected<DocumentId, std::string> add_document(DocumentContent content,
                                                                              NewDocumentOptions options) = 0;
    virtual void activate_document_tab(DocumentId id) = 0;
    // The window-side removal of a document (views, tab history, peek); the entry stays for the caller.
    virtual void remove_document_views(DocumentId id) = 0;
    virtual void new_untitled_document() = 0;

    // Persists the settings after a change of the recent lists and sends them to the probe.
    virtual void recent_files_changed() = 0;
    // Language, syntax, folder watch, recovery snapshot and plugin event after a successful save.
    virtual void document_saved(DocumentId id) = 0;
    // The document list, tabs, flags or saved state changed.
    virtual void document_state_changed() = 0;
    // A change that the recovery snapshot records at once rather than one interval later
    // (Monitoring switched, external changes reloaded, a closed document brought back), made
    // after the state has changed.
    virtual void snapshot_recovery_now() = 0;
    virtual void report_history_trim(const HistoryTrimReport& report) = 0;

    // A document opened over SFTP is saved by the remote side: true when it took the document;
    // `after` runs when its upload has succeeded.
    virtual bool save_remote_document(DocumentId id, std::function<void()> after) = 0;
    virtual void refocus_active_editor() = 0;

    // Makes one edit of the document's editor (the document's rope follows it), as a reload does:
    // `kept` leaves it as one undo step, `cleared` forgets the editor's undo with it. Returns which
    // it did: an edit too large to keep as an undo step clears the editor's undo whatever was asked.
    virtual ReloadUndo replace_document_text(DocumentId id, const TextReplacement& edit, ReloadUndo undo) = 0;
    // The text stayed as it was but its saved state, encoding or line ending changed.
    virtual void redraw_document(DocumentId id) = 0;
    // Puts the caret of the active pane's editor at the byte offset and scrolls it into view.
    virtual void place_active_caret(std::size_t offset) = 0;
    // Registers the folder of a document's file with the document watcher; a refusal reports itself.
    virtual void watch_document_folder(const std::filesystem::path& path) = 0;
    // Closes the editor's completion list and function-parameter tip.
    virtual void close_editor_popups() = 0;
    // Moves the file to the operating system's trash; the system's error as text.
    [[nodiscard]] virtual std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) = 0;
    // Places the caret or selections of the command line 120 ms later.
    virtual void apply_launch_positions_later(const LaunchPositions& positions) = 0;
    // The document's file moved: its language, syntax, folder watch and recovery snapshot follow
    // the new path; its text and saved state stay as they are.
    virtual void document_renamed(DocumentId id) = 0;
    // A Windows shortcut goes to the shortcut inspector with the open's options.
    virtual void open_shortcut(const std::filesystem::path& path, const OpenFileOptions& options) = 0;
};

}  // namespace quillmark
