/*
 * Carries a software update from the check to the installer launch at exit. Starting a check or a
 * staging moves the view state cell forward and runs a worker on its own thread; the worker's
 * message comes back through the channel and the result stream to apply_update_result, which
 * passes it to the apply function for its type. The staged-update slot is kept apart from the view
 * state, and it is what the exit hands over. install_update_commands must run first, since
 * UpdateAccess and update_commands dereference state.updates.
 */
#include "updates/update_commands.hpp"

#include <atomic>
#include <stop_token>

#include "commands/menu_items.hpp"
#include "files/file_commands.hpp"
#include "platform/system_open.hpp"
#include "quillmark/updates/installer_handoff.hpp"
#include "quillmark/updates/update_audit.hpp"
#include "quillmark/updates/update_texts.hpp"
#include "updates/software_updates_window.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

void audit(const std::optional<std::filesystem::path>& settings_path, std::string_view event, std::string_view outcome,
           const std::optional<std::string>& version, std::string_view message) {
    append_update_audit_record(settings_path, event, outcome, version, message);
}

void set_update_state(UpdateCommands& updates, UpdateViewState value) { updates.view_state.set(std::move(value)); }

// Starts one update thread in the window's group; the group's stop request becomes the stop flag
// the transfer polls. The system's reason when the thread cannot be started.
std::expected<void, std::string> start_update_thread(
    ThreadGroup& threads, std::string name, std::function<void(std::shared_ptr<const std::atomic<bool>>)> body) {
    return threads.start(std::move(name), [body = std::move(body)](std::stop_token token) {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // If the stop was requested before the thread got here, the callback runs inside this
        // constructor, so the body starts with the flag already true.
        const std::stop_callback abort_transfer(token, [stop] { stop->store(true); });
        body(stop);
    });
}

// Touches neither the view state nor the status line. A missing staging root and a thread that
// cannot start are both passed over in silence, since this runs at start-up without a request from
// the user.
void start_staged_update_inspection(UpdateAccess access) {
    if (current_update_policy(access.settings.settings).policy != UpdatePolicy::install_on_exit) return;
    auto root = update_staging_root(access.settings.path);
    if (!root) return;
    (void)start_update_thread(
        access.threads, "quillmark-update-inspection",
        [sender = access.updates.sender, root = std::move(*root), settings = access.updates.settings](auto) mutable {
            staged_update_inspection_thread(std::move(sender), std::move(root), std::move(settings));
        });
}

// Turns a check result into a failed, up-to-date or available view state. The audit record is
// written first in each branch, because the error or candidate it describes is moved away
// afterwards.
void apply_check(UpdateAccess access, CheckFinished finished) {
    if (!finished.result) {
        audit(access.settings.path, "check_completed", "error", std::nullopt, finished.result.error());
        set_status_text(access.cells, std::string(update_texts::check_failed_status));
        set_update_state(access.updates, UpdateFailed{std::move(finished.result.error())});
        return;
    }
    UpdateCheckOutcome& outcome = *finished.result;
    // A result without a candidate counts as up to date whatever its flag says; the code below
    // dereferences the candidate and relies on this.
    if (outcome.up_to_date || !outcome.candidate) {
        std::optional<std::string> newest;
        if (outcome.candidate) newest = version_text(outcome.candidate->version);
        audit(access.settings.path, "check_completed", "current", newest, update_texts::current_message);
        set_status_text(access.cells, std::string(update_texts::up_to_date_status));
        set_update_state(access.updates, UpdateUpToDate{std::move(outcome.candidate)});
        return;
    }
    const std::string version = version_text(outcome.candidate->version);
    audit(access.settings.path, "check_completed", "available", version, update_texts::available_message);
    set_status_text(access.cells, update_available_status(version));
    // Copied, not moved, because staging may still need the candidate. Under install_on_exit this
    // state is replaced within the same call, by UpdateStaging or, when staging cannot begin, by
    // UpdateFailed.
    set_update_state(access.updates, UpdateAvailable{*outcome.candidate});
    if (current_update_policy(access.settings.settings).policy == UpdatePolicy::install_on_exit)
        start_update_staging(access, std::move(*outcome.candidate));
}

// Puts a verified update of an earlier run into the staged-update slot. The view state is only
// read here, so a restored update does not appear as UpdateVerified.
void apply_inspection(UpdateAccess access, InspectionFinished finished) {
    if (std::holds_alternative<NothingStaged>(finished.outcome)) return;
    if (auto* error = std::get_if<std::string>(&finished.outcome)) {
        audit(access.settings.path, "ready_state_restored", "error", std::nullopt, *error);
        access.updates.staged_update.reset();
        return;
    }
    // The policy is read again below because cycle_update_policy may have changed it while the
    // inspection thread was running.
    auto& staged = std::get<StagedUpdate>(finished.outcome);
    const UpdateViewState& shown = access.updates.view_state.peek();
    const bool busy = std::holds_alternative<UpdateStaging>(shown) || std::holds_alternative<UpdateVerified>(shown);
    // A staging of this run, or one already accepted, wins over what an earlier run left.
    if (current_update_policy(access.settings.settings).policy != UpdatePolicy::install_on_exit ||
        access.updates.staged_update || busy)
        return;
    audit(access.settings.path, "ready_state_restored", "verified", staged.version,
          update_texts::inspection_verified_message);
    access.updates.staged_update = std::move(staged);
}

void apply_staging(UpdateAccess access, StagingFinished finished) {
    if (!finished.result) {
        audit(access.settings.path, "staging_completed", "error", std::nullopt, finished.result.error());
        // This also drops an update restored from an earlier run, so after a failed staging the
        // exit has nothing to hand over.
        access.updates.staged_update.reset();
        set_status_text(access.cells, std::string(update_texts::staging_failed_status));
        set_update_state(access.updates, UpdateFailed{std::move(finished.result.error())});
        return;
    }
    StagedUpdate& staged = *finished.result;
    audit(access.settings.path, "staging_completed", "verified", staged.version,
          update_texts::staging_verified_message);
    // The slot gets its own copy, as the view state takes the original below. A later check can
    // then replace the view state without losing the verified update.
    access.updates.staged_update = staged;
    set_status_text(access.cells, update_verified_status(staged.version));
    set_update_state(access.updates, UpdateVerified{std::move(finished.candidate), std::move(staged)});
}

}  // namespace

UpdateAccess::UpdateAccess(AppState& state)
    : updates(*state.updates), settings(state.handles.settings), threads(state.handles.threads), cells(state.cells()) {}

UpdateCommands& update_commands(AppState& state) { return *state.updates; }

Signal<UpdateViewState>& update_view_state(AppState& state) { return update_commands(state).view_state; }

UpdateCommands::UpdateCommands(AppState& state, UpdateSettings settings_in)
    : open_address(open_with_default_handler), settings(std::move(settings_in)) {
    auto [channel_sender, receiver] = make_channel<UpdateWorkerMessage>(unbounded);
    sender = std::move(channel_sender);
    // The callback holds state by reference, so state must outlive the stream. It also needs
    // state.updates, which does not point to this object until the constructor has returned; no
    // message can come that early, since no thread has a sender yet.
    results_ = std::make_unique<ResultStream<UpdateWorkerMessage>>(
        state.handles.threads, "quillmark-results-update", "update result stream", std::move(receiver),
        [&state](UpdateWorkerMessage message) { apply_update_result(state, std::move(message)); });
}

void install_update_commands(AppState& state, UpdateSettings settings) {
    state.updates = std::make_unique<UpdateCommands>(state, std::move(settings));
    state.commands.set(WindowCommand::check_for_updates, [&state] { open_software_updates_window(state); });
    start_staged_update_inspection(state);
}

EffectiveUpdatePolicy current_update_policy(const Settings& settings) {
    return resolve_update_policy(update_policy_sources(settings.update_policy));
}

void start_update_check(UpdateAccess access) {
    if (std::holds_alternative<UpdateChecking>(access.updates.view_state.peek())) return;
    const EffectiveUpdatePolicy policy = current_update_policy(access.settings.settings);
    const std::string description = update_policy_description(policy);
    if (policy.policy == UpdatePolicy::disabled) {
        audit(access.settings.path, "check_suppressed", "disabled", std::nullopt, description);
        set_status_text(access.cells, description);
        // Suppression is shown through the failed state, with the policy's description as its
        // text.
        set_update_state(access.updates, UpdateFailed{description});
        return;
    }
    // Set before the thread starts: a failed start applies its error within this same call, and
    // setting UpdateChecking after that would hide it.
    set_update_state(access.updates, UpdateChecking{});
    audit(access.settings.path, "check_started", "started", std::nullopt, description);
    set_status_text(access.cells, std::string(update_texts::checking_status));
    // The captures are copies of the sender and the settings, so the thread does not reach into
    // UpdateCommands. The lambda moves them on and is therefore good for one run.
    auto started =
        start_update_thread(access.threads, "quillmark-update-check",
                            [sender = access.updates.sender, settings = access.updates.settings](auto stop) mutable {
                                update_check_thread(std::move(sender), std::move(settings), std::move(stop));
                            });
    // A thread that did not start sends nothing, so its failure is applied here as an ordinary
    // CheckFinished. Otherwise the view would stay at UpdateChecking and the guard at the top
    // would drop later checks.
    if (!started)
        apply_update_result(access,
                            CheckFinished{std::unexpected("could not start the update check: " + started.error())});
}

// Does not look at the policy itself; apply_check and cycle_update_policy test for install_on_exit
// before they call. The candidate is taken by value because a caller may pass one that lives in
// the very view state this function replaces.
void start_update_staging(UpdateAccess access, UpdateCandidate candidate) {
    if (std::holds_alternative<UpdateStaging>(access.updates.view_state.peek())) return;
    auto root = update_staging_root(access.settings.path);
    if (!root) {
        set_update_state(access.updates, UpdateFailed{std::move(root.error())});
        return;
    }
    const std::string version = version_text(candidate.version);
    set_update_state(access.updates, UpdateStaging{candidate});
    audit(access.settings.path, "staging_started", "started", version, update_texts::staging_started_message);
    set_status_text(access.cells, update_staging_status(version));
    auto started = start_update_thread(access.threads, "quillmark-update-staging",
                                       [sender = access.updates.sender, candidate, root = std::move(*root),
                                        settings = access.updates.settings](auto stop) mutable {
                                           update_staging_thread(std::move(sender), std::move(candidate),
                                                                 std::move(root), std::move(settings), std::move(stop));
                                       });
    // The candidate is still intact here, as the view state and the lambda took copies. Applying
    // the failure takes the view out of UpdateStaging, where the guard above would refuse another
    // attempt.
    if (!started)
        apply_update_result(access,
                            StagingFinished{std::move(candidate),
                                            std::unexpected("could not start the update staging: " + started.error())});
}

void apply_update_result(UpdateAccess access, UpdateWorkerMessage message) {
    std::visit(
        [access](auto& finished) {
            using Finished = std::decay_t<decltype(finished)>;
            // The last branch takes whatever the first two do not name, so a new message type
            // would land there and fail to compile unless it converts to StagingFinished.
            if constexpr (std::is_same_v<Finished, CheckFinished>)
                apply_check(access, std::move(finished));
            else if constexpr (std::is_same_v<Finished, InspectionFinished>)
                apply_inspection(access, std::move(finished));
            else
                apply_staging(access, std::move(finished));
        },
        message);
}

void cycle_update_policy(UpdateAccess updates, SettingsAccess settings) {
    const EffectiveUpdatePolicy policy = current_update_policy(settings.cell.settings);
    // A policy the user does not own is only explained.
    if (policy.kind != EffectiveUpdatePolicy::Kind::User) {
        set_status_text(settings.cells, update_policy_description(policy));
        return;
    }
    const UpdatePolicy next = next_update_policy(policy.policy);
    const std::string label(update_policy_label(next));
    update_settings_and_report(
        settings, [next](Settings& record) { record.update_policy = next; }, update_policy_changed_status(label));
    audit(settings.cell.path, "policy_changed", "saved", std::nullopt, label);
    if (next != UpdatePolicy::install_on_exit) return;
    // An update already found is staged at once, without a second check. In the other view states
    // nothing starts here; a later check that finds an update will stage it.
    if (const auto* available = std::get_if<UpdateAvailable>(&updates.updates.view_state.peek()))
        start_update_staging(updates, available->candidate);
}

void open_release_page(UpdateCommands& updates, WindowAccess window) {
    // Picks the most specific page known: UpdateVerified gives its candidate's page,
    // UpdateUpToDate the newest release's page or, when newest is empty, the project's, and
    // UpdateIdle, UpdateChecking and UpdateFailed the project's.
    const std::string address = std::visit(
        [&updates](const auto& shown) -> std::string {
            using Shown = std::decay_t<decltype(shown)>;
            if constexpr (std::is_same_v<Shown, UpdateAvailable> || std::is_same_v<Shown, UpdateStaging> ||
                          std::is_same_v<Shown, UpdateVerified>)
                return shown.candidate.release_page;
            else if constexpr (std::is_same_v<Shown, UpdateUpToDate>)
                return shown.newest ? shown.newest->release_page : project_releases_page(updates.settings);
            else
                return project_releases_page(updates.settings);
        },
        updates.view_state.peek());
    open_with_system_and_report(window, address, "Quillmark releases", updates.open_address);
}

bool hand_off_update_at_exit(AppState& state) {
    const InstallerHandoff handoff = installer_handoff_at_exit(
        current_update_policy(state.handles.settings.settings), update_commands(state).staged_update,
        update_commands(state).settings, state.handles.settings.path);
    switch (handoff.outcome) {
        case InstallerHandoff::Outcome::none:
            return false;
        case InstallerHandoff::Outcome::launched:
            // With the slot emptied, a second call has no staged update to launch again. The
            // failed case leaves it filled, so the next exit can try the same update once more.
            update_commands(state).staged_update.reset();
            return false;
        case InstallerHandoff::Outcome::failed:
            break;
    }
    set_status_text(state, std::string(handoff_failure_status));
    // The dialog belongs to the file commands; before they exist the failure shows in the status
    // line only.
    if (state.file_commands)
        file_commands(state).dialogs->show_message(std::string(handoff_failure_title),
                                                   handoff_failure_text(handoff.error), MessageLevel::error);
    return true;
}

}  // namespace quillmark::app
