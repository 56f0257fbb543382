/*
 * Renames an open document's file on disk and carries the new path into the document entry, the
 * recent files and the pins. rename_document only starts the save dialog; its callback hands the
 * answer to apply_rename_result, which moves the file first and touches the entry and the settings
 * only after the move succeeded. A refused or failed move therefore leaves them as they were.
 */
#include "quillmark/files/file_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quillmark/base/io_error.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/recent_files.hpp"

namespace quillmark {

namespace {

FileMoveError update_failed(int error) { return {FileMoveError::Kind::update_failed, io_error_text(error)}; }

bool same(const std::filesystem::path& a, const std::filesystem::path& b) {
    return same_path(PathNormalisation::normalise, a, b);
}

bool listed(const std::vector<std::filesystem::path>& list, const std::filesystem::path& path) {
    return std::ranges::any_of(list, [&](const std::filesystem::path& entry) { return same(entry, path); });
}

}  // namespace

// The early checks give precise error kinds, but the refusal to overwrite rests on the kernel call
// below, which tests the destination and moves in one step.
std::expected<void, FileMoveError> move_file_without_replacing(const std::filesystem::path& from,
                                                               const std::filesystem::path& to,
                                                               const std::function<void()>& between_check_and_move) {
    std::error_code ec;
    // Both statuses are needed: status() follows links, so only symlink_status() can tell that the
    // source itself is one.
    const auto own = std::filesystem::symlink_status(from, ec);
    const auto followed = std::filesystem::status(from, ec);
    if (ec || !std::filesystem::exists(followed) || std::filesystem::is_directory(followed) ||
        std::filesystem::is_symlink(own)) {
        return std::unexpected(FileMoveError{FileMoveError::Kind::source_not_file, {}});
    }
    // A dangling link at the destination is something that exists too.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
        return std::unexpected(FileMoveError{FileMoveError::Kind::destination_exists, {}});
    }
    // Runs in the gap after the check; a destination created here is still caught by the rename,
    // which then fails with EEXIST.
    if (between_check_and_move) between_check_and_move();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error == EEXIST) return std::unexpected(FileMoveError{FileMoveError::Kind::destination_exists, {}});
    // Only these two codes lead to the fallback. Others end the move, for example EXDEV when the
    // paths lie on different file systems; nothing is copied.
    if (error != EINVAL && error != ENOSYS) return std::unexpected(update_failed(error));
    // File systems without the no-replace rename: a hard link is refused just the same when the
    // destination exists, and then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        const int link_error = errno;
        if (link_error == EEXIST) return std::unexpected(FileMoveError{FileMoveError::Kind::destination_exists, {}});
        return std::unexpected(update_failed(link_error));
    }
    // For a moment the file has both names. If the old one cannot be removed, the new one is taken
    // back, and errno is saved first because that second unlink may overwrite it.
    if (::unlink(from.c_str()) != 0) {
        const int unlink_error = errno;
        ::unlink(to.c_str());
        return std::unexpected(update_failed(unlink_error));
    }
    return {};
}

void rename_recent_file(Settings& settings, const std::filesystem::path& old_path,
                        const std::filesystem::path& new_path) {
    auto& recent = settings.recent_files;
    const auto old_entry = std::ranges::find_if(recent, [&](const auto& entry) { return same(entry, old_path); });
    if (old_entry != recent.end()) {
        const auto index = static_cast<std::size_t>(old_entry - recent.begin());
        if (listed(recent, new_path)) {
            (void)take_recent_entry(recent, index);
        } else {
            // Replacing in place keeps the position: with B renamed to X, the list A, B, C becomes
            // A, X, C.
            recent[index] = new_path;
        }
    } else {
        forget_recent_file(settings, old_path);
        add_recent_file(settings, new_path);
    }
    // Must be read before the erase below, which removes the pins of both names.
    const bool new_was_pinned = listed(settings.pinned_recent_files, new_path);
    std::erase_if(settings.pinned_recent_files,
                  [&](const auto& entry) { return same(entry, old_path) || same(entry, new_path); });
    // A pin of the new name kept it out of the recent files above; with the pin gone it would be
    // in neither list.
    if (new_was_pinned && !listed(recent, new_path)) add_recent_file(settings, new_path);
}

bool rename_document(FileCommandHost& host, DocumentId id) {
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr || !entry->path) return false;
    // A copy, because the callback needs the old path after this function has returned; for the
    // same reason it captures the id and not the entry pointer. The host is captured by reference
    // and must outlive the dialog.
    const std::filesystem::path old_path = *entry->path;
    SaveDialogRequest request;
    request.title = "Rename";
    request.proposed_name = old_path.has_filename() ? old_path.filename().string() : display_path(old_path);
    request.text_files_filter = false;
    request.use_start_folder = false;
    if (old_path.has_parent_path()) request.start_folder = old_path.parent_path();
    host.start_save_dialog(request, [&host, id, old_path](std::optional<std::filesystem::path> chosen) {
        apply_rename_result(host, id, old_path, chosen);
    });
    return true;
}

void apply_rename_result(FileCommandHost& host, DocumentId id, const std::filesystem::path& old_path,
                         const std::optional<std::filesystem::path>& chosen,
                         const std::function<void()>& between_check_and_move) {
    if (!chosen) return;
    if (*chosen == old_path) {
        host.set_status_text("Rename cancelled");
        host.refocus_active_editor();
        return;
    }
    const std::filesystem::path target = canonical_path_or_original(*chosen);
    // The document's own id is let through, so only a different open document blocks the target
    // here.
    if (const auto holder = host.documents().find_document_by_path(target); holder && *holder != id) {
        host.show_error_dialog("Could not rename file", "The destination is already open in Quillmark.");
        return;
    }
    if (auto moved = move_file_without_replacing(old_path, target, between_check_and_move); !moved) {
        host.set_status_text("Rename failed");
        host.show_error_dialog("Could not rename file", file_move_error_text(moved.error()));
        return;
    }
    const std::filesystem::path new_path = canonical_path_or_original(target);
    // Looked up again by id, since the document may be gone by the time the dialog answers. The
    // file has moved either way, so the lists below are updated even without an entry.
    if (DocumentEntry* entry = host.documents().find_document_entry(id)) {
        if (entry->path != new_path) entry->path = new_path;
        entry->disk_stamp = read_file_stamp(new_path);
        host.document_renamed(id);
    }
    rename_recent_file(host.settings(), old_path, new_path);
    host.recent_files_changed();
    host.document_state_changed();
    host.set_status_text("Renamed file to " + display_path(new_path));
    host.refocus_active_editor();
}

}  // namespace quillmark
