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

struct ButtonInfo {
    IconName icon;
    int group;
    CommandId command;
};

static_assert(toolbar_button_count == toolbar_tooltip_count);

constexpr std::array<ButtonInfo, toolbar_button_count> buttons = {{
    {IconName::new_document, 0, ShortcutCommand::new_document},
    {IconName::open_folder, 0, ShortcutCommand::open_document},
    {IconName::save, 0, ShortcutCommand::save_document},
    {IconName::print, 0, WindowCommand::print},
    {IconName::undo, 1, ShortcutCommand::undo},
    {IconName::redo, 1, ShortcutCommand::redo},
    {IconName::scissors, 2, ShortcutCommand::cut},
    {IconName::copy, 2, ShortcutCommand::copy},
    {IconName::paste, 2, ShortcutCommand::paste},
    {IconName::find, 3, WindowCommand::show_or_hide_find},
    {IconName::word_wrap, 4, WindowCommand::word_wrap},
    {IconName::read_only, 4, WindowCommand::read_only},
    {IconName::show_all_characters, 4, WindowCommand::show_all_characters},
    {IconName::zoom_out, 5, WindowCommand::zoom_out},
    {IconName::zoom_in, 5, WindowCommand::zoom_in},
    {IconName::zoom_restore, 5, WindowCommand::zoom_restore},
}};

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

CommandId toolbar_button_command(ToolbarButton button) { return buttons[static_cast<std::size_t>(button)].command; }

QString toolbar_tooltip(ToolbarButton button) {
    static const auto texts = toolbar_tooltip_texts();
    return QString::fromStdString(texts[static_cast<std::size_t>(button)]);
}

void build_toolbar(QToolBar& toolbar, AppState& state) {
    const auto palette_of = [&state] {
        (void)state.cells().settings_revision.get();
        return make_ui_palette(state.handles.settings.settings.editor.theme);
    };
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
        ButtonView* raw = view.release();
        raw->setParent(&toolbar);
        raw->setObjectName(QStringLiteral("toolbar_button_%1").arg(i));
        set_tooltip_text(*raw, toolbar_tooltip(button));
        toolbar.addWidget(raw);
        bind_effect(*raw, [raw, button, command = info.command, palette_of, &state] {
            const UiPalette palette = palette_of();
            // Commands that change documents, tabs or selections bump the editor revision.
            (void)state.cells().editor_revision.get();
            (void)state.cells().active_document.get();
            const ToolbarFacts now = active_editor_facts(state);
            // The toggles light up while their entry says so.
            const bool lit = state.commands.pressed(command).value_or(false);
            apply_style(*raw, style_toolbar_button(palette, lit ? Active::yes : Active::no));
            if (const auto rule = enabled_rule(button)) {
                raw->setEnabled(toolbar_command_enabled(*rule, now, state.cells().editor_zoom.get()));
            }
        });
    }
}

}  // namespace quillmark::app
