/*
 * Lists the window ports that still hold an empty function, by testing each one in turn and
 * collecting its name.
 */
#include "window_core/window_ports.hpp"

namespace quillmark::app {

std::vector<std::string_view> unfilled_ports(const WindowPorts& ports) {
    std::vector<std::string_view> missing;
    // Generic because the ports' signatures differ; an empty std::function tests false. The names
    // passed in are string literals, so the returned views stay valid.
    const auto check = [&missing](const auto& callable, std::string_view name) {
        if (!callable) missing.push_back(name);
    };
    // Each port needs its own line here, or its absence goes unreported.
    check(ports.document_lifecycle.opened, "document_lifecycle.opened");
    check(ports.document_lifecycle.loaded, "document_lifecycle.loaded");
    check(ports.document_lifecycle.named, "document_lifecycle.named");
    check(ports.document_lifecycle.language_chosen, "document_lifecycle.language_chosen");
    check(ports.document_save.saved, "document_save.saved");
    check(ports.program_exit.exit_intended, "program_exit.exit_intended");
    check(ports.program_exit.stop_background, "program_exit.stop_background");
    check(ports.recovery.snapshot_due, "recovery.snapshot_due");
    check(ports.editor_boxes.close_popups, "editor_boxes.close_popups");
    check(ports.editor_boxes.focus_editor, "editor_boxes.focus_editor");
    return missing;
}

}  // namespace quillmark::app
