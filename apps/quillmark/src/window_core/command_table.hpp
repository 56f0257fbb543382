// The window's table of the shortcut commands: one entry per command id (labels, categories and
// default chords are the core's `shortcut_commands`), holding the handler its owner registers.
// The key path, the menu items and the context menus run a command through here and enable its
// items by it; a command without a handler is not built yet: its key is left to the editor and its
// items are disabled. Window thread only.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <utility>

#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark::app {

class CommandTable {
public:
    using Handler = std::function<void()>;

    // The command's handler, replacing one registered before.
    void set(ShortcutCommand command, Handler handler) { entry(command) = std::move(handler); }
    // The handler only when none is registered yet: a default that an owner installed earlier keeps.
    void set_default(ShortcutCommand command, Handler handler) {
        if (!entry(command)) entry(command) = std::move(handler);
    }

    [[nodiscard]] bool has_handler(ShortcutCommand command) const { return static_cast<bool>(entry(command)); }
    // Runs the handler in force; false when there is none. A copy runs: the handler may register
    // another for its own command.
    bool run(ShortcutCommand command) const {
        const Handler handler = entry(command);
        if (!handler) return false;
        handler();
        return true;
    }

private:
    Handler& entry(ShortcutCommand command) { return handlers_[static_cast<std::size_t>(command)]; }
    const Handler& entry(ShortcutCommand command) const { return handlers_[static_cast<std::size_t>(command)]; }

    std::array<Handler, shortcut_command_count> handlers_;
};

}  // namespace quillmark::app
