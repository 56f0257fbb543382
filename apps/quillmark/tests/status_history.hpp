// Every status text a window shows while the history lives, for tests where a later text (a
// watcher's, a worker's) may follow the one under test.
#pragma once

#include <string>
#include <vector>

#include "quillmark/reactive/effect.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app::testing {

class StatusHistory {
public:
    explicit StatusHistory(AppState& state)
        : effect_([this, &state] { texts.push_back(state.cells().status_text.get()); }) {}
    std::vector<std::string> texts;

private:
    Effect effect_;
};

}  // namespace quillmark::app::testing
