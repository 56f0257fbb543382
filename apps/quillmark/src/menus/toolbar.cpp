/*
 * Fills the toolbar from one constant table that gives each button its icon, group and command.
 * The builder walks the table once, puts a separator wherever the group number changes, and binds
 * an effect to each button that refreshes its look when the cells it reads change. A click and the
 * lit state both go through the same command in the command table. Enabling is handled here only
 * for the six buttons that enabled_rule names.
 */
#include "menus/toolbar.hpp"

#include "editing/view_commands.hpp"
#include "editor_area/editor_area.hpp"
#include "quillmark/ui/toolbar_styles.hpp"
#include "quillmark/ui/toolbar_tooltips.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/icon_view.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

// One row per button, in the order of the enum; the check below refuses a row out of place, so a
// button can never run another's command or take another's icon.
struct ButtonInfo {
    // Needed for the order check only; lookups go by the row's position.
    ToolbarButton button;
    IconName icon;
    // Rows of one group must stand next to each other, because each change of number produces a
    // separator.
    int group;
    CommandId command;
};

// Tooltips are looked up by the button's enum value, so the two counts must agree.
static_assert(toolbar_button_count == toolbar_tooltip_count);

constexpr std::array<ButtonInfo, toolbar_button_count> buttons = {{
    {ToolbarButton::new_document, IconName::new_document, 0, ShortcutCommand::new_document},
    {ToolbarButton::open, IconName::open_folder, 0, ShortcutCommand::open_document},
    {ToolbarButton::save, IconName::save, 0, ShortcutCommand::save_document},
    {ToolbarButton::print, IconName::print, 0, WindowCommand::print},
    {ToolbarButton::undo, IconName::undo, 1, ShortcutCommand::undo},
    {ToolbarButton::redo, IconName::redo, 1, ShortcutCommand::redo},
    {ToolbarButton::cut, IconName::scissors, 2, ShortcutCommand::cut},
    {ToolbarButton::copy, IconName::copy, 2, ShortcutCommand::copy},
    {ToolbarButton::paste, IconName::paste, 2, ShortcutCommand::paste},
    {ToolbarButton::find, IconName::find, 3, WindowCommand::show_or_hide_find},
    {ToolbarButton::word_wrap, IconName::word_wrap, 4, WindowCommand::word_wrap},
    {ToolbarButton::read_only, IconName::read_only, 4, WindowCommand::read_only},
    {ToolbarButton::show_all_characters, IconName::show_all_characters, 4, WindowCommand::show_all_characters},
    {ToolbarButton::zoom_out, IconName::zoom_out, 5, WindowCommand::zoom_out},
    {ToolbarButton::zoom_in, IconName::zoom_in, 5, WindowCommand::zoom_in},
    {ToolbarButton::zoom_restore, IconName::zoom_restore, 5, WindowCommand::zoom_restore},
}};

// This also catches a forgotten row: the array would be filled up with a zeroed entry, whose
// button value 0 does not match its index.
constexpr bool buttons_in_enum_order() {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (static_cast<std::size_t>(buttons[i].button) != i) return false;
    }
    return true;
}
static_assert(buttons_in_enum_order(), "buttons must hold one row per ToolbarButton, in enum order");

// Buttons without a rule get nullopt, and the toolbar then leaves their enabled state alone. A new
// button that must be disabled at times needs a case here.
std::optional<ToolbarCommand> enabled_rule(ToolbarButton button) {
    switch (button) {
        case ToolbarButton::save:
            return ToolbarCommand::save;
        case ToolbarButton::cut:
            return ToolbarCommand::cut;
        case ToolbarButton::copy:
            return ToolbarCommand::copy;
        case ToolbarButton::zoom_out:
            return ToolbarCommand::zoom_out;
        case ToolbarButton::zoom_in:
            return ToolbarCommand::zoom_in;
        case ToolbarButton::zoom_restore:
            return ToolbarCommand::restore_default_zoom;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The enum value is the index, which the order check makes valid. There is no range check, so the
// argument must be a real button.
CommandId toolbar_button_command(ToolbarButton button) { return buttons[static_cast<std::size_t>(button)].command; }

QString toolbar_tooltip(ToolbarButton button) {
    // The texts are built on the first call and reused by later ones.
    static const auto texts = toolbar_tooltip_texts();
    return QString::fromStdString(texts[static_cast<std::size_t>(button)]);
}

void build_toolbar(QToolBar& toolbar, AppState& state) {
    // Reading the revision with get makes each effect or style binding that calls this run again
    // after a settings change, such as a new theme.
    const auto palette_of = [&state] {
        (void)state.cells().settings_revision.get();
        return make_ui_palette(state.handles.settings.settings.editor.theme);
    };
    // Starts at the first row's group, so no separator precedes the first button. The first one
    // comes before undo, at index 4, and is named toolbar_separator_1.
    int group = 0;
    for (std::size_t i = 0; i < toolbar_button_count; ++i) {
        const auto button = static_cast<ToolbarButton>(i);
        const ButtonInfo& info = buttons[i];
        if (info.group != group) {
            auto* separator = new QWidget(&toolbar);
            separator->setObjectName(QStringLiteral("toolbar_separator_%1").arg(info.group));
            bind_style(*separator, [palette_of] { return style_toolbar_separator(palette_of()); });
            toolbar.addWidget(separator);
            group = info.group;
        }
        auto view =
            make_button(new IconView(info.icon), [&state, command = info.command] { state.commands.run(command); });
        // Ownership moves from the smart pointer to Qt: the toolbar becomes the parent in the next
        // step and deletes the button.
        ButtonView* raw = view.release();
        raw->setParent(&toolbar);
        raw->setObjectName(QStringLiteral("toolbar_button_%1").arg(i));
        set_tooltip_text(*raw, toolbar_tooltip(button));
        toolbar.addWidget(raw);
        // Bound to the button itself. The values are captured by copy because the loop variables
        // are gone when the effect runs again; the state is held by reference and must outlive the
        // toolbar.
        bind_effect(*raw, [raw, button, command = info.command, palette_of, &state] {
            const UiPalette palette = palette_of();
            // Commands that change documents, tabs or selections bump the editor revision.
            (void)state.cells().editor_revision.get();
            (void)state.cells().active_document.get();
            const ToolbarFacts now = active_editor_facts(state);
            // The toggles light up while their entry says so.
            const bool lit = state.commands.pressed(command).value_or(false);
            // A command without a pressed state yields no value and is drawn unlit, so plain
            // actions need no special case.
            apply_style(*raw, style_toolbar_button(palette, lit ? Active::yes : Active::no));
            // The zoom cell is read inside this branch, so buttons without a rule do not depend on
            // it.
            if (const auto rule = enabled_rule(button)) {
                raw->setEnabled(toolbar_command_enabled(*rule, now, state.cells().editor_zoom.get()));
            }
        });
    }
}

}  // namespace quillmark::app
