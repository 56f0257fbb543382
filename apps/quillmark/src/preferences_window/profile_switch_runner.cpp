/*
 * Runs a profile switch on its own thread and brings the result back to the window thread. The
 * thread owns its request and a copy of the work function, runs the switch without holding the
 * lock, then posts the result through a receiver object parented to the main window. The mutex in
 * the shared target orders that post against the receiver's destruction.
 */
#include "preferences_window/profile_switch_runner.hpp"

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <memory>
#include <mutex>

namespace quillmark::app {

namespace {

// The window-thread end of one switch. The thread posts to it only while it exists: its
// destruction clears the pointer under the same lock.
struct ResultTarget {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

}  // namespace

ProfileSwitchResult run_profile_switch(const ProfileSwitchRequest& request) {
    if (request.custom) {
        auto outcome = select_custom_profile(request.local_folder, request.chosen, request.active);
        CustomProfileResult result;
        if (outcome) {
            result.outcome = std::move(*outcome);
        } else {
            result.outcome = std::unexpected(profile_error_text(outcome.error()));
        }
        return result;
    }
    auto outcome = select_local_profile(request.local_folder, request.active);
    LocalProfileResult result;
    // Success leaves the default-constructed outcome untouched; only a failure is written, as
    // text.
    if (!outcome) result.outcome = std::unexpected(profile_error_text(outcome.error()));
    return result;
}

ProfileSwitchWork& profile_switch_work() {
    static ProfileSwitchWork work = run_profile_switch;
    return work;
}

std::optional<std::string> start_profile_switch_thread(SettingsAccess settings, QWidget* main_window,
                                                       ThreadGroup& threads, ProfileSwitchRequest request) {
    // The switch reads and writes the settings files itself: what the queue holds lands first.
    wait_for_settings_writes(settings);
    auto target = std::make_shared<ResultTarget>();
    auto* receiver = new QObject(main_window);
    target->receiver = receiver;
    // Runs on any destruction of the receiver: with the main window, by deleteLater or after a
    // failed start. The captured shared pointer keeps the mutex alive until then.
    QObject::connect(receiver, &QObject::destroyed, [target] {
        std::lock_guard lock(target->mutex);
        target->receiver = nullptr;
    });
    auto started = threads.start("profile switch", [target, settings, work = profile_switch_work(),
                                                    request = std::move(request)](std::stop_token) mutable {
        ProfileSwitchResult result = work(request);
        std::lock_guard lock(target->mutex);
        if (!target->receiver) return;
        QObject* receiver = target->receiver;
        // Posted with the lock still held, so the receiver cannot finish being destroyed in
        // between. Qt drops the queued call if the receiver dies before it is delivered.
        QMetaObject::invokeMethod(
            receiver,
            [settings, receiver, result = std::move(result)] {
                finish_profile_switch(settings.profile, result, [&cells = settings.cells](std::string text) {
                    set_status_text(cells, std::move(text));
                });
                receiver->deleteLater();
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        // No thread will post now, so nothing else would delete the receiver before the main
        // window goes.
        delete receiver;
        return started.error();
    }
    return std::nullopt;
}

}  // namespace quillmark::app
