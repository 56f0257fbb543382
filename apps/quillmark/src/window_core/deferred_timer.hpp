// The window's timer behind the deferred window-thread steps: it wakes when the earliest pending
// step is due and runs what is due. The steps, their delays and generations live in
// `DeferredActions`; this only brings its clock's time and the window's event loop together.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "quillmark/concurrency/deferred_actions.hpp"

namespace quillmark::app {

class DeferredTimer : public QObject {
    Q_OBJECT

public:
    explicit DeferredTimer(const Clock& clock, QObject* parent = nullptr);

    // Schedules the step after its kind's delay; returns its generation (see DeferredActions).
    std::uint64_t schedule(DeferredKind kind, std::function<void()> action);
    void supersede(DeferredKind kind) { actions_.supersede(kind); }
    [[nodiscard]] const DeferredActions& actions() const { return actions_; }

    // Runs what is due now and waits for the next step (the timer calls it; tests may too).
    void run_due();

private:
    void arm();

    const Clock& clock_;
    DeferredActions actions_;
    QTimer timer_;
};

}  // namespace quillmark::app
