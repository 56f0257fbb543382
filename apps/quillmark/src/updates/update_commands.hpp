// The window side of software updates: the update channel and its result stream, the check,
// staging and start-up inspection threads (each in the window's thread group, so the exit stops
// and joins them; a transfer in flight is aborted), the results applied to the view state
// cell and the staged-update slot, the policy button, the release page, the "?" menu's item and
// the installer hand-off step of the exit. Every step writes its audit record. Window thread only.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quillmark/updates/update_policy.hpp"
#include "quillmark/updates/update_settings.hpp"
#include "quillmark/updates/update_staging.hpp"
#include "quillmark/updates/update_workers.hpp"
#include "updates/update_view_state.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

class UpdateCommands {
public:
    UpdateCommands(AppState& state, UpdateSettings settings);
    UpdateCommands(const UpdateCommands&) = delete;
    UpdateCommands& operator=(const UpdateCommands&) = delete;

    // Each update thread sends on a clone.
    Sender<UpdateWorkerMessage> sender;
    // What the Software Updates window shows, replaced whole at each step of a check or staging.
    Signal<UpdateViewState> view_state;
    // Opens an address with the system's handler; tests put their own.
    std::function<std::expected<void, std::string>(const std::string&)> open_address;
    // What the build knows of its releases, and the verified update the exit hands to the installer.
    UpdateSettings settings;
    std::optional<StagedUpdate> staged_update;
    // The Software Updates window while open.
    Signal<QPointer<QWidget>> software_updates_window;

private:
    std::unique_ptr<ResultStream<UpdateWorkerMessage>> results_;
};

// What the update steps reach: the update commands, the settings and where they are kept (the
// audit log and the staging folder sit beside them), the window's threads and the shared cells.
// An `AppState&` converts to it once the update commands are built.
struct UpdateAccess {
    UpdateAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    UpdateCommands& updates;
    const SettingsCell& settings;
    ThreadGroup& threads;
    AppSignals& cells;
};

// Builds the update commands over the release settings, registers "Check for Updates…" of the "?"
// menu and, under the policy `install_on_exit`, starts the inspection of what earlier runs staged.
void install_update_commands(AppState& state, UpdateSettings settings);
[[nodiscard]] UpdateCommands& update_commands(AppState& state);

[[nodiscard]] Signal<UpdateViewState>& update_view_state(AppState& state);

// The policy in force now, from the user's setting and this machine's managed sources.
[[nodiscard]] EffectiveUpdatePolicy current_update_policy(const Settings& settings);

void start_update_check(UpdateAccess access);
void start_update_staging(UpdateAccess access, UpdateCandidate candidate);
void apply_update_result(UpdateAccess access, UpdateWorkerMessage message);
void cycle_update_policy(UpdateAccess updates, SettingsAccess settings);
void open_release_page(UpdateCommands& updates, WindowAccess window);

// The exit's installer hand-off step; true when it failed and the window stays open.
[[nodiscard]] bool hand_off_update_at_exit(AppState& state);

}  // namespace quillmark::app
