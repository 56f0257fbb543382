/*
 * Decides from environment variables alone, without opening a connection; an explicit Qt platform
 * choice outranks the display variables.
 */
#include "platform/display.hpp"

#include <cstdlib>
#include <string_view>

namespace quillmark::app::platform {

bool display_available() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM")) {
        const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
        // A prefix match, because Qt accepts options after the platform name, separated by a
        // colon.
        return !(platform.starts_with("offscreen") || platform.starts_with("minimal"));
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace quillmark::app::platform
