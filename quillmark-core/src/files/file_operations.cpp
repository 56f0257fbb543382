#include "quillmark/files/file_operations.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillmark/base/paths.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/recent_files.hpp"

namespace quillmark {

namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    return same_path(PathNormalisation::none, a, b);
}

void remember_recent(FileCommandHost& host, const std::filesystem::path& path) {
    add_recent_file(host.settings(), path);
    host.recent_files_changed();
}

void drop_recent(FileCommandHost& host, const std::filesystem::path& path) {
    forget_recent_file(host.settings(), path);
    host.recent_files_changed();
}

DocumentContent content_of(LoadedFile loaded) {
    return DocumentContent{take_loaded_rope(loaded), std::move(loaded.path), loaded.detection_report,
                           loaded.line_ending, loaded.encoding};
}

void close_placeholder_if_blank(FileCommandHost& host, FileOperations& files, std::optional<DocumentId> placeholder,
                                DocumentId keep) {
    if (placeholder && *placeholder != keep && is_blank_untitled_document(host.documents(), *placeholder)) {
        close_document_entry(host, files, *placeholder, Remember::no);
    }
}

void apply_opened_file(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                       FileReadResult result, const OpenFileOptions& options) {
    if (!result) {
        const FileReadError& error = result.error();
        switch (error.kind) {
            case FileReadError::Kind::detection_inconclusive:
            case FileReadError::Kind::invalid_for_encoding:
                files.encoding_choice = PendingEncodingChoice{OpenOperation{options}, path};
                host.set_status_text("Choose Encoding for " + display_path(path) + " to finish opening it");
                host.show_error_dialog("Choose an encoding to open this file",
                                       file_error_box_text(path, error.message()) +
                                           "\n\nChoose a specific format from Encoding or Encoding > Character "
                                           "sets to retry this file.");
                return;
            case FileReadError::Kind::cancelled:
                host.set_status_text("Open cancelled: " + display_path(path));
                return;
            default:
                if (open_failure_drops_recent_file(error)) drop_recent(host, path);
                host.set_status_text("Open failed: " + error.message());
                host.show_error_dialog("Could not open file", file_error_box_text(path, error.message()));
                return;
        }
    }
    if (files.encoding_choice && same_file(files.encoding_choice->path, path)) files.encoding_choice.reset();
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        return;
    }
    const std::optional<FileStamp> stamp = result->disk_stamp;
    NewDocumentOptions new_options;
    new_options.language_override = options.language_override;
    auto added = host.add_document(content_of(std::move(*result)), std::move(new_options));
    if (!added) {
        host.set_status_text("Open failed: " + added.error());
        return;
    }
    const DocumentId id = *added;
    if (DocumentEntry* entry = host.documents().find_document_entry(id)) {
        entry->disk_stamp = stamp;
        if (options.read_only) entry->read_only = true;
    }
    remember_recent(host, path);
    close_placeholder_if_blank(host, files, options.replace_document, id);
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (options.monitoring && entry != nullptr && host.documents().active_id() == id && !entry->monitoring) {
        (void)switch_monitoring_on(host, id);
    }
    if (options.launch_positions) host.apply_launch_positions_later(*options.launch_positions);
    host.document_state_changed();
    host.refocus_active_editor();
    if (options.total < 2) {
        host.set_status_text("File opened");
    } else {
        host.set_status_text(fmt::format("Opened file {} of {}: {}", options.index, options.total, display_path(path)));
    }
}

void apply_restore_closed(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                          FileReadResult result, RestoreClosedOperation operation) {
    if (files.closed.find(operation.sequence) == nullptr) {
        host.set_status_text("Ignored an expired closed-document restore result");
        return;
    }
    if (!result) {
        host.set_status_text(result.error().kind == FileReadError::Kind::cancelled
                                 ? "Closed-document restore cancelled; the entry remains available"
                                 : "Could not reopen the closed document; the entry remains available");
        return;
    }
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        close_placeholder_if_blank(host, files, operation.placeholder, *open);
        files.closed.remove(operation.sequence);
        host.set_status_text("Activated the already-open document");
        return;
    }
    const std::optional<FileStamp> stamp = result->disk_stamp;
    NewDocumentOptions options;
    options.tab_color = operation.record.tab_color;
    options.language_override = operation.record.language_override;
    auto added = host.add_document(content_of(std::move(*result)), std::move(options));
    if (!added) {
        host.set_status_text("Could not reopen the closed document; the entry remains available");
        return;
    }
    if (DocumentEntry* entry = host.documents().find_document_entry(*added)) entry->disk_stamp = stamp;
    finish_restore_closed_document(host, files, operation.sequence, *added, operation.record, operation.placeholder);
}

void apply_reload_result(FileCommandHost& host, const std::filesystem::path& path, FileReadResult result,
                         const ReloadOperation& operation) {
    const DocumentEntry* entry = host.documents().find_document_entry(operation.id);
    if (entry == nullptr || !entry->path || !same_file(*entry->path, path) ||
        entry->text_revision != operation.text_revision) {
        host.set_status_text("Ignored a stale file reload result");
        return;
    }
    if (!result) {
        if (result.error().kind == FileReadError::Kind::cancelled) {
            host.set_status_text("Reload cancelled");
            return;
        }
        host.set_status_text("Reload failed: " + result.error().message());
        host.show_error_dialog("Could not reload file", file_error_box_text(path, result.error().message()));
        return;
    }
    apply_reloaded_text(host, operation.id, *result);
    // Reopening with another encoding is written one interval later, like the encoding commands.
    if (!operation.encoding_name) host.snapshot_recovery_now();
    host.refocus_active_editor();
    host.set_status_text(operation.encoding_name ? "Reopened as " + *operation.encoding_name : "Reloaded from disk");
}

void apply_external_update(FileCommandHost& host, const std::filesystem::path& path, FileReadResult result,
                           const ExternalUpdateOperation& operation) {
    DocumentEntry* entry = host.documents().find_document_entry(operation.id);
    const bool same_document = entry != nullptr && entry->path && same_file(*entry->path, path);
    // Sets the stamp back so that the next watcher notification tries again.
    const auto roll_back_stamp = [&] {
        if (same_document && entry->disk_stamp == operation.new_stamp) entry->disk_stamp = operation.previous_stamp;
    };
    if (!same_document || entry->text_revision != operation.text_revision || entry->disk_stamp != operation.new_stamp) {
        roll_back_stamp();
        return;
    }
    if (!result) {
        if (result.error().kind == FileReadError::Kind::cancelled) {
            roll_back_stamp();
            return;
        }
        entry->disk_stamp = operation.previous_stamp;
        host.set_status_text("External reload failed: " + result.error().message());
        return;
    }
    const LoadedFile& loaded = *result;
    if (document_text_equals(entry->text, loaded.text) && entry->encoding == loaded.encoding &&
        entry->line_ending == loaded.line_ending) {
        host.documents().mark_document_reloaded(operation.id, loaded.encoding, loaded.line_ending);
        entry->detection_report = loaded.detection_report;
        HistoryTrimReport trim = entry->history.mark_history_saved();
        host.redraw_document(operation.id);
        trim = trim_document_history(host.documents(), operation.id, trim);
        host.report_history_trim(trim);
        host.document_state_changed();
        host.snapshot_recovery_now();
        return;
    }
    const bool scroll = operation.preferences.scroll_to_last_line_after_update;
    if (operation.monitoring) {
        apply_reloaded_text(host, operation.id, loaded);
        host.snapshot_recovery_now();
        scroll_to_last_line_after_reload(host, operation.id, scroll, true);
        host.set_status_text("Monitoring: reloaded external changes");
        return;
    }
    if (operation.preferences.update_silently && !entry->dirty) {
        apply_reloaded_text(host, operation.id, loaded);
        host.snapshot_recovery_now();
        scroll_to_last_line_after_reload(host, operation.id, scroll, false);
        host.set_status_text("File updated from disk silently");
        return;
    }
    host.activate_document_tab(operation.id);
    // A copy of the rope is a snapshot: it costs no copy of the text.
    const Rope noted_text = entry->text;
    const TextEncoding noted_encoding = entry->encoding;
    const LineEnding noted_line_ending = entry->line_ending;
    const Question question{"File changed on disk",
                            entry->dirty ? "This file changed outside Quillmark and also has unsaved edits. Reload "
                                           "it and discard the unsaved edits?"
                                         : "This file changed outside Quillmark. Reload the updated file?",
                            QuestionButtons::yes_no, MessageLevel::warning};
    // The question took the keyboard focus; typing goes back to the editor after it.
    if (host.ask(question) != QuestionAnswer::yes) {
        host.set_status_text("Keeping the editor version of externally changed file");
        host.refocus_active_editor();
        return;
    }
    const auto stamp_now = read_file_stamp(path);
    entry = host.documents().find_document_entry(operation.id);
    const bool still_current = entry != nullptr && entry->path && same_file(*entry->path, path) &&
                               entry->text_revision == operation.text_revision &&
                               entry->disk_stamp == operation.new_stamp && stamp_now == operation.new_stamp &&
                               entry->text == noted_text && entry->encoding == noted_encoding &&
                               entry->line_ending == noted_line_ending;
    if (!still_current) {
        host.set_status_text("Ignored a stale external reload prompt");
        host.refocus_active_editor();
        return;
    }
    apply_reloaded_text(host, operation.id, loaded);
    host.snapshot_recovery_now();
    scroll_to_last_line_after_reload(host, operation.id, scroll, false);
    host.refocus_active_editor();
}

}  // namespace

bool FileOperations::is_opening(const std::filesystem::path& path) const {
    for (const auto& [id, entry] : pending) {
        if (std::holds_alternative<OpenOperation>(entry.operation) && same_file(entry.path, path)) return true;
    }
    return false;
}

void FileOperations::cancel_pending_file_operations() {
    for (auto& [id, entry] : pending) entry.cancel.cancel();
}

bool has_shortcut_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".lnk";
}

std::expected<std::uint64_t, FileReadError> submit_file_read(FileOperations& files, const std::filesystem::path& path,
                                                             std::uint8_t encoding, PendingFileOperation operation) {
    CancelFlag cancel;
    auto id = files.worker.submit_read_request(path, encoding, cancel);
    if (!id) return id;
    files.pending.insert_or_assign(*id, PendingFileEntry{std::move(operation), path, std::move(cancel)});
    return id;
}

void open_path(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
               OpenFileOptions options) {
    if (has_shortcut_extension(path)) {
        host.open_shortcut(path, options);
        return;
    }
    request_open_file(host, files, canonical_path_or_original(path), std::move(options));
}

void open_paths(FileCommandHost& host, FileOperations& files, const std::vector<std::filesystem::path>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        OpenFileOptions options;
        options.index = i + 1;
        options.total = paths.size();
        open_path(host, files, paths[i], std::move(options));
    }
}

void request_open_file(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                       OpenFileOptions options) {
    files.encoding_choice.reset();
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        remember_recent(host, path);
        const DocumentEntry* entry = host.documents().find_document_entry(*open);
        if (options.monitoring && entry != nullptr && !entry->monitoring) (void)switch_monitoring_on(host, *open);
        if (options.launch_positions) host.apply_launch_positions_later(*options.launch_positions);
        return;
    }
    if (files.is_opening(path)) {
        host.set_status_text("Already opening " + display_path(path));
        return;
    }
    const std::uint64_t index = options.index;
    const std::uint64_t total = options.total;
    auto submitted = submit_file_read(files, path, detect_encoding_value, OpenOperation{std::move(options)});
    if (!submitted) {
        // A busy worker says nothing about the file: its recent entry stays.
        if (open_failure_drops_recent_file(submitted.error())) drop_recent(host, path);
        host.set_status_text("Open failed: " + submitted.error().message());
        return;
    }
    if (total < 2) {
        host.set_status_text("Opening " + display_path(path) + "…");
    } else {
        host.set_status_text(fmt::format("Opening file {} of {}: {}", index, total, display_path(path)));
    }
}

void apply_file_io_result(FileCommandHost& host, FileOperations& files, const FileReadReplyCell& cell) {
    if (!cell) return;
    std::optional<FileReadReply> reply = cell->take();
    if (!reply) return;
    auto node = files.pending.extract(reply->request_id);
    if (node.empty()) return;
    PendingFileEntry entry = std::move(node.mapped());
    if (!same_file(entry.path, reply->path)) return;
    std::visit(
        [&](auto& operation) {
            using Kind = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<Kind, OpenOperation>) {
                apply_opened_file(host, files, reply->path, std::move(reply->result), operation.options);
            } else if constexpr (std::is_same_v<Kind, RestoreClosedOperation>) {
                apply_restore_closed(host, files, reply->path, std::move(reply->result), std::move(operation));
            } else if constexpr (std::is_same_v<Kind, ReloadOperation>) {
                apply_reload_result(host, reply->path, std::move(reply->result), operation);
            } else if constexpr (std::is_same_v<Kind, StoredDocumentRead>) {
                if (files.stored_read_replies) files.stored_read_replies(operation, std::move(reply->result));
            } else {
                apply_external_update(host, reply->path, std::move(reply->result), operation);
            }
        },
        entry.operation);
}

CloseOutcome close_document_entry(FileCommandHost& host, FileOperations& files, DocumentId id, Remember remember) {
    CloseOutcome outcome;
    if (remember == Remember::yes) {
        outcome = remember_closed_document(files.closed, host.documents(), host.split_layout(), id);
    }
    host.remove_document_views(id);
    (void)host.documents().remove_document_entry(id);
    if (host.documents().documents().empty()) {
        host.new_untitled_document();
    } else {
        host.update_split_layout([](SplitLayout& layout) {
            if (layout.is_split() && !layout.view(layout.active_view).active) {
                layout.active_view = other_pane(layout.active_view);
            }
        });
        host.document_state_changed();
    }
    host.set_status_text(close_outcome_text(outcome));
    return outcome;
}

void close_document_with_prompt(FileCommandHost& host, FileOperations& files, DocumentId id) {
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    if (!entry->dirty) {
        close_document_entry(host, files, id, Remember::yes);
        return;
    }
    const QuestionAnswer answer =
        host.ask(Question{"Unsaved changes", "Save changes to this document before closing it?",
                          QuestionButtons::yes_no_cancel, MessageLevel::warning});
    if (answer == QuestionAnswer::no) {
        close_document_entry(host, files, id, Remember::yes);
        return;
    }
    if (answer != QuestionAnswer::yes) return;
    if (host.save_remote_document(id, [&host, &files, id] { close_document_entry(host, files, id, Remember::yes); })) {
        return;
    }
    entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    if (!entry->path) {
        save_document_as(host, id, CloseAfterSave::yes, [&host, &files](DocumentId saved) {
            close_document_entry(host, files, saved, Remember::yes);
        });
        return;
    }
    const std::filesystem::path path = *entry->path;
    if (save_document_to_path(host, id, path)) close_document_entry(host, files, id, Remember::yes);
}

QuestionAnswer ask_save_changes(FileCommandHost& host, const std::string& name) {
    host.set_status_text("Waiting to close " + name);
    return host.ask(Question{"Unsaved changes", "Save changes to \"" + name + "\" before closing this tab?",
                             QuestionButtons::yes_no_cancel, MessageLevel::warning});
}

void close_matching_tabs(FileCommandHost& host, FileOperations& files, SplitPane pane, DocumentId anchor,
                         CloseTabsRule rule) {
    const SplitView view = host.split_layout().view(pane);
    const auto anchor_at = std::find(view.tabs.begin(), view.tabs.end(), anchor);
    if (anchor_at == view.tabs.end()) return;
    const auto anchor_index = static_cast<std::size_t>(anchor_at - view.tabs.begin());
    std::vector<DocumentId> targets;
    for (std::size_t i = 0; i < view.tabs.size(); ++i) {
        const DocumentId id = view.tabs[i];
        const DocumentEntry* entry = host.documents().find_document_entry(id);
        bool selected = false;
        switch (rule) {
            case CloseTabsRule::all_but_this:
                selected = id != anchor;
                break;
            case CloseTabsRule::all_but_pinned:
                selected = std::find(view.pinned.begin(), view.pinned.end(), id) == view.pinned.end();
                break;
            case CloseTabsRule::to_the_left:
                selected = i < anchor_index;
                break;
            case CloseTabsRule::to_the_right:
                selected = i > anchor_index;
                break;
            case CloseTabsRule::unchanged:
                selected = entry == nullptr || !entry->dirty;
                break;
        }
        if (selected) targets.push_back(id);
    }
    if (targets.empty()) {
        host.set_status_text("No tabs matched that close command");
        return;
    }
    for (const DocumentId id : targets) {
        const DocumentEntry* entry = host.documents().find_document_entry(id);
        if (entry == nullptr || !entry->dirty || count_views_with_document(host.split_layout(), id) > 1) continue;
        const auto ordinal = host.documents().document_index(id).value_or(0) + 1;
        const std::string name = document_display_name(entry->remote_origin, entry->path, entry->untitled, ordinal);
        const QuestionAnswer answer = ask_save_changes(host, name);
        if (answer == QuestionAnswer::no) continue;
        if (answer == QuestionAnswer::yes && save_document_blocking(host, name, id)) continue;
        host.set_status_text("Close multiple tabs cancelled");
        return;
    }
    for (const DocumentId id : targets) {
        if (count_views_with_document(host.split_layout(), id) > 1) {
            host.update_split_layout([&](SplitLayout& layout) { (void)remove_tab_from_view(layout, pane, id); });
            host.document_state_changed();
        } else if (host.documents().find_document_entry(id) != nullptr) {
            close_document_entry(host, files, id, Remember::yes);
        }
    }
    host.set_status_text("Closed matching tabs");
}

void restore_last_closed_document(FileCommandHost& host, FileOperations& files) {
    const ClosedDocumentRecord* newest = files.closed.newest();
    if (newest == nullptr) {
        host.set_status_text("No closed document is available to restore");
        return;
    }
    const ClosedDocumentRecord record = *newest;
    const std::optional<DocumentId> placeholder = restore_placeholder(host.documents());
    if (const auto* text = std::get_if<Rope>(&record.content)) {
        DocumentContent content{*text, std::nullopt, metadata_detection_report(), record.line_ending, record.encoding};
        NewDocumentOptions options;
        options.dirty = record.dirty;
        options.tab_color = record.tab_color;
        options.language_override = record.language_override;
        auto added = host.add_document(std::move(content), std::move(options));
        if (!added) {
            host.set_status_text("Could not reopen the closed document; the entry remains available");
            return;
        }
        finish_restore_closed_document(host, files, record.sequence, *added, record, placeholder);
        return;
    }
    const std::filesystem::path& path = *record.path();
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        files.closed.remove(record.sequence);
        host.set_status_text("Activated the already-open document");
        return;
    }
    for (const auto& [id, entry] : files.pending) {
        if (same_file(entry.path, path)) {
            host.set_status_text("That closed document is already being opened; its history entry remains available");
            return;
        }
    }
    auto submitted = submit_file_read(files, path, static_cast<std::uint8_t>(record.encoding),
                                      RestoreClosedOperation{placeholder, record, record.sequence});
    host.set_status_text(submitted ? "Restoring closed document…"
                                   : "Could not start the closed-document restore; the entry remains available");
}

void finish_restore_closed_document(FileCommandHost& host, FileOperations& files, std::uint64_t sequence, DocumentId id,
                                    const ClosedDocumentRecord& record, std::optional<DocumentId> placeholder) {
    enum class MonitoringRestore { not_requested, restored, refused } monitoring = MonitoringRestore::not_requested;
    if (DocumentEntry* entry = host.documents().find_document_entry(id)) {
        if (record.monitoring) {
            const bool eligible = entry->path && !entry->dirty && entry->disk_stamp;
            monitoring =
                eligible && switch_monitoring_on(host, id) ? MonitoringRestore::restored : MonitoringRestore::refused;
        } else {
            entry->read_only = record.read_only;
        }
    }
    host.update_split_layout([&](SplitLayout& layout) {
        remove_document_from_views(layout, id);
        const auto place = [&](SplitPane pane, std::uint64_t position, ClosedTabState state) {
            SplitView& view = layout.view(pane);
            const std::size_t index = std::min<std::size_t>(position, view.tabs.size());
            insert_tab_at(view, id, index, state == ClosedTabState::pinned);
        };
        if (!layout.is_split()) {
            if (record.primary_state != ClosedTabState::absent) {
                place(SplitPane::primary, record.primary_position, record.primary_state);
            } else if (record.secondary_state != ClosedTabState::absent) {
                place(SplitPane::primary, record.secondary_position, record.secondary_state);
            } else {
                place(SplitPane::primary, layout.view(SplitPane::primary).tabs.size(), ClosedTabState::not_pinned);
            }
        } else {
            if (record.primary_state != ClosedTabState::absent) {
                place(SplitPane::primary, record.primary_position, record.primary_state);
            }
            if (record.secondary_state != ClosedTabState::absent) {
                place(SplitPane::secondary, record.secondary_position, record.secondary_state);
            }
        }
        if (count_views_with_document(layout, id) == 0) {
            open_tab_in_view(layout.view(layout.is_split() ? layout.active_view : SplitPane::primary), id);
        }
        SplitPane active = SplitPane::secondary;
        if (view_has_tab(layout, record.restore_view, id)) {
            active = record.restore_view;
        } else if (view_has_tab(layout, SplitPane::primary, id)) {
            active = SplitPane::primary;
        }
        layout.active_view = active;
        layout.view(active).active = id;
    });
    host.documents().set_active_document(id);
    host.activate_document_tab(id);
    close_placeholder_if_blank(host, files, placeholder, id);
    files.closed.remove(sequence);
    host.document_state_changed();
    host.snapshot_recovery_now();
    host.refocus_active_editor();
    switch (monitoring) {
        case MonitoringRestore::restored:
            host.set_status_text("Restored closed document with Monitoring");
            break;
        case MonitoringRestore::refused:
            host.set_status_text("Restored closed document; Monitoring could not be restored");
            break;
        case MonitoringRestore::not_requested:
            host.set_status_text("Restored closed document");
            break;
    }
}

}  // namespace quillmark
