// What start-up hands to the main window: the parsed options and what to open.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard.hpp"
#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/sessions/recovery_store.hpp"
#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/startup/command_line.hpp"
#include "quillmark/startup/launch_targets.hpp"
#include "quillmark/updates/update_settings.hpp"
#include "window_core/file_list_relay.hpp"

namespace quillmark::app {

struct LaunchState {
    LaunchOptions options;
    // The settings in use, where they came from and where changes go.
    ProfileSelection profile;
    LaunchTargets launch_targets = DocumentLaunchTargets{};
    // Kept only when the multi-instance mode opens a session in its own instance.
    std::optional<std::filesystem::path> session_file;
    // Argument lists from the application-level file-list relay; sent from any thread.
    std::optional<Receiver<LaunchRequest>> launch_requests;
    // Command lines that later launches of the same profile handed over; none without a listener.
    std::optional<Receiver<LaunchRequest>> second_launches;
    // Why this launch could not take part in the hand-off, when the user should know.
    std::optional<std::string> instance_notice;
    // The time source of the workers' due instants and the window's deferred steps; none: the
    // system clock (tests pass their own).
    const Clock* clock = nullptr;
    // Where job threads still running when the window's workers end are kept; the program owns it
    // beyond the window. None: the application state keeps its own.
    std::shared_ptr<LingeringThreads> lingering_threads;
    // Where this run keeps and looks for recovery snapshots; none: no recovery in this run.
    std::optional<RecoveryStore> recovery_store;
    // The release service, key and system folder of the update subsystem; none: the build's own.
    std::optional<UpdateSettings> update_settings;
    // The clipboard the commands use; none: the system's (tests pass a scripted one).
    std::unique_ptr<Clipboard> clipboard;
};

}  // namespace quillmark::app
