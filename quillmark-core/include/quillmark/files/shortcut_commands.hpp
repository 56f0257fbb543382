// The window thread's side of Windows-shortcut inspection: the shortcut branch of opening a path,
// the inspections and folder checks in flight, and the handler of the worker's replies, which asks
// whether to open the resolved target or the shortcut file itself. Nothing here runs a shortcut.
// Window thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "quillmark/files/file_command_host.hpp"
#include "quillmark/files/shortcut_worker.hpp"

namespace quillmark {

struct FileOperations;

struct PendingShortcutOperation {
    // An inspection keeps the options of the open that started it; a folder check the hop count of
    // the inspection that found the folder.
    std::variant<OpenFileOptions, std::uint64_t> details;
    std::filesystem::path path;
    CancelFlag cancel;
    std::uint64_t request_id = 0;
    ShortcutOperationKind kind = ShortcutOperationKind::inspect;
};

struct ShortcutCommands {
    ShortcutWorkerHandle worker;
    std::map<std::uint64_t, PendingShortcutOperation> pending;  // by request id

    // Asks every inspection and folder check in flight to give up; the records stay until their
    // replies come, which are then dropped.
    void cancel_pending();
};

inline constexpr std::string_view shortcut_question_title = "Open Windows shortcut target?";
inline constexpr std::string_view shortcut_error_title = "Could not open Windows shortcut";

// The three-line question for a resolved shortcut.
[[nodiscard]] std::string shortcut_question_text(const std::filesystem::path& shortcut,
                                                 const ShortcutInspection& inspection);

// Starts the inspection of a `.lnk` path, unless one of the same path is in flight.
void inspect_shortcut_path(FileCommandHost& host, ShortcutCommands& shortcuts, const std::filesystem::path& path,
                           OpenFileOptions options);

// Applies one reply of the shortcut worker: stale and cancelled replies are dropped silently.
void apply_shortcut_reply(FileCommandHost& host, FileOperations& files, ShortcutCommands& shortcuts,
                          const ShortcutReplyCell& cell);

// File > Cancel Pending File Operations: every read and shortcut operation in flight, with its report.
void cancel_pending_file_operations(FileCommandHost& host, FileOperations& files, ShortcutCommands& shortcuts);

}  // namespace quillmark
