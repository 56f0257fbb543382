// Per-window state of a subsystem that the application state does not hold itself: made on first
// use as a child object of the main window, so it lives exactly as long as the window.
// Window thread only.
#pragma once

#include <QObject>

#include "window_core/app_state.hpp"

namespace quillmark::app {

template <typename T>
T& window_owned(AppState& state) {
    struct Holder : QObject {
        using QObject::QObject;
        T value;
    };
    QObject* window = state.main_window.data();
    if (window == nullptr) {
        // Without a window (state-only checks) one value serves the run.
        static T alone;
        return alone;
    }
    for (QObject* child : window->children()) {
        if (auto* holder = dynamic_cast<Holder*>(child)) return holder->value;
    }
    return (new Holder(window))->value;
}

}  // namespace quillmark::app
