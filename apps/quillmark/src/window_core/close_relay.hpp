// Routes a close request of the main window to the handler that the root view installs.
// Window thread only. A request that arrives while the handler runs (a nested event loop
// of a save prompt, say) keeps the window open instead of re-entering the handler.
#pragma once

#include <functional>
#include <utility>

namespace quillmark::app {

class CloseRelay {
public:
    // Returns true to keep the window open.
    using Handler = std::function<bool()>;

    void set_handler(Handler handler) { handler_ = std::move(handler); }

    [[nodiscard]] bool keep_open() {
        if (running_) return true;
        running_ = true;
        const bool keep = handler_ ? handler_() : false;
        running_ = false;
        return keep;
    }

private:
    Handler handler_;
    bool running_ = false;
};

}  // namespace quillmark::app
