/*
 * Builds the Plugin Admin window and the texts it shows, and keeps them in step with the plugins'
 * state. That state lives elsewhere: the discovered plugins in the service's registry, the chosen
 * plugin as an id in the admin_selection signal, the enabled flags behind plugin_enabled. A click
 * on a row sets the signal; an effect bound in open_plugin_admin then discards the old contents
 * and builds the list and the details pane anew. The builders only read state, and the buttons
 * hand their work to the plugin commands, so a change reaches the screen through that effect and
 * not through the click handlers.
 */
#include "plugins/plugin_admin.hpp"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_menu.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/ui/dialog_form_styles.hpp"
#include "quillmark/ui/plugin_admin_styles.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/windows_dialog_styles.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

UiPalette admin_palette(const Settings& settings) { return make_ui_palette(settings.editor.theme); }

// The parent owns the label, so a caller may drop the pointer once the label is in a layout. With
// a null name the object name stays unset.
PlainLabel* styled(std::string_view text, const Style& style, QWidget* parent, const char* name = nullptr) {
    auto* result = new PlainLabel(q(text), parent);
    if (name != nullptr) result->setObjectName(QString::fromLatin1(name));
    apply_style(*result, style);
    return result;
}

// Sizes are the interface's logical pixels, as in every styled view.
PlainLabel* label(std::string_view text, int size, bool bold, QWidget* parent, const char* name = nullptr) {
    return styled(text, Style{}.set_font_size(static_cast<float>(size)).set_bold(bold), parent, name);
}

// A row selects its plugin when clicked.
class PluginAdminRow final : public QFrame {
public:
    // Holds the signal by reference, so the signal must outlive the row, but keeps its own copy of
    // the id, which stays good when the registry is replaced.
    PluginAdminRow(Signal<std::optional<std::string>>& selection, std::string id, QWidget* parent)
        : QFrame(parent), selection_(selection), id_(std::move(id)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // set() can rebuild the whole list before it returns. This row is then hidden and due for
        // deletion but still alive, so the base class call after it is valid.
        if (event->button() == Qt::LeftButton) selection_.set(id_);
        QFrame::mousePressEvent(event);
    }

private:
    Signal<std::optional<std::string>>& selection_;
    std::string id_;
};

QWidget* build_plugin_admin_row(PluginAccess plugins, const LoadedPlugin& plugin, bool selected, QWidget* parent) {
    auto* row = new PluginAdminRow(plugins.service.admin_selection, plugin.manifest.id, parent);
    row->setObjectName("plugin_admin_row");
    // Rows are rebuilt on every settings revision, so they take the theme in force.
    const UiPalette palette = admin_palette(plugins.settings.cell.settings);
    auto* layout = new QHBoxLayout(row);
    apply_style(*row, style_plugin_admin_row(palette, selected));
    // Enabled and selected are independent: the first picks the mark and its style, the second the
    // style of the row.
    const bool enabled = plugin_enabled(plugins, plugin.manifest.id);
    layout->addWidget(styled(enabled ? "●" : "○", style_plugin_admin_mark(palette, enabled), row, "plugin_admin_mark"));
    auto* texts = new QVBoxLayout;
    PlainLabel* name = styled(plugin.manifest.name, style_plugin_admin_name(), row, "plugin_admin_name");
    PlainLabel* line =
        styled(plugin_admin_row_state(plugins, plugin), style_plugin_admin_state_line(), row, "plugin_admin_state");
    texts->addWidget(name);
    texts->addWidget(line);
    // The stretch gives the texts the spare width and leaves the mark at its own.
    layout->addLayout(texts, 1);
    return row;
}

// The parent owns the new section at once, yet the caller still has to place it in a layout.
QWidget* make_plugin_admin_section(const UiPalette& palette, std::string_view title, std::string_view content,
                                   QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    apply_style(*section, style_plugin_admin_section());
    layout->addWidget(styled(title, style_plugin_admin_section_title(palette), section, "plugin_admin_section_title"));
    PlainLabel* text = label(content, 10, false, section, "plugin_admin_section_text");
    text->setWordWrap(true);
    // Lets the user copy an id or a path out of the pane.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    return section;
}

// Fills the pane in one of two shapes: five titled sections for a selected plugin, or a centred
// placeholder with a glyph, a hint and two buttons. The placeholder serves both remaining states,
// which differ only in glyph and wording.
QWidget* build_plugin_admin_details(PluginAccess plugins, QWidget* parent) {
    auto* details = new QWidget(parent);
    details->setObjectName("plugin_admin_details");
    auto* layout = new QVBoxLayout(details);
    const PluginAdminSelection selection = plugin_admin_selection_state(plugins);
    if (selection == PluginAdminSelection::plugin) {
        const UiPalette palette = admin_palette(plugins.settings.cell.settings);
        // The dereference holds because the state is "plugin" only when this same lookup found an
        // entry, and nothing changes the selection in between.
        const LoadedPlugin plugin = *selected_plugin_entry(plugins);
        const PluginManifest& manifest = plugin.manifest;
        // A description of nothing but spaces, tabs and line breaks counts as missing, just as an
        // empty one does.
        const bool blank = manifest.description.find_first_not_of(" \t\r\n") == std::string::npos;
        layout->addWidget(
            make_plugin_admin_section(palette, "PLUGIN", manifest.name + " " + manifest.version, details));
        layout->addWidget(make_plugin_admin_section(
            palette, "DESCRIPTION", blank ? std::string("No description supplied.") : manifest.description, details));
        layout->addWidget(
            make_plugin_admin_section(palette, "COMMANDS & CAPABILITIES", plugin_admin_commands_text(plugin), details));
        layout->addWidget(make_plugin_admin_section(palette, "PLUGIN ID", manifest.id, details));
        layout->addWidget(make_plugin_admin_section(palette, "LOCATION", display_path(plugin.manifest_path), details));
        // Takes up the height left over, so that the sections keep together at the top.
        layout->addStretch(1);
        return details;
    }
    // The plugin case has returned, so anything but no_plugins here means a filled list with no
    // valid selection.
    const bool empty = selection == PluginAdminSelection::no_plugins;
    PlainLabel* glyph =
        styled(empty ? "◇" : "↖", style_plugin_admin_empty_glyph(admin_palette(plugins.settings.cell.settings)),
               details, "plugin_admin_glyph");
    glyph->setAlignment(Qt::AlignCenter);
    // The stretches hold the contents together at the centre; the look's alignment alone would
    // spread them over the pane.
    layout->addStretch(1);
    layout->addWidget(glyph);
    layout->addWidget(
        label(empty ? "No plugins installed" : "Select a plugin", 14, true, details, "plugin_admin_placeholder"));
    // Centred by stretches in a row of its own: a layout reserves a wrapping label's height for the
    // width it hands out, and a label aligned narrower than that would be cut.
    auto* body_row = new QWidget(details);
    auto* body_layout = new QHBoxLayout(body_row);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->addStretch(1);
    PlainLabel* text =
        styled(empty ? "Open the plugins folder to add a manifest and WebAssembly module, then reload discovery."
                     : "Choose an installed plugin to review its commands, capabilities, and location.",
               style_plugin_admin_empty_body(), body_row, "plugin_admin_empty_body");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body_layout->addWidget(text);
    body_layout->addStretch(1);
    apply_style(*body_row, Style{}.full_width());
    layout->addWidget(body_row);
    auto* buttons = new QWidget(details);
    buttons->setObjectName("plugin_admin_empty_actions");
    auto* buttons_layout = new QHBoxLayout(buttons);
    auto* open = new QPushButton(QStringLiteral("Open plugins folder…"), buttons);
    auto* reload = new QPushButton(QStringLiteral("Reload plugins"), buttons);
    // The pane is the connection's context, so the handler goes away with it on a rebuild. The
    // access object is captured by value, since the parameter is gone by the time of the click.
    QObject::connect(open, &QPushButton::clicked, details, [plugins] { open_user_plugin_folder(plugins); });
    QObject::connect(reload, &QPushButton::clicked, details, [plugins] { reload_plugins(plugins); });
    buttons_layout->addWidget(open);
    buttons_layout->addWidget(reload);
    apply_style(*buttons, style_plugin_admin_empty_actions());
    layout->addWidget(buttons);
    layout->addStretch(1);
    apply_style(*details, style_plugin_admin_empty_state());
    return details;
}

// The parts that follow the registry, the settings and the selection, rebuilt as one.
QWidget* build_plugin_admin_main(PluginAccess plugins, QWidget* parent) {
    auto* main = new QWidget(parent);
    auto* layout = new QVBoxLayout(main);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label(plugin_admin_summary(plugins), 11, false, main, "plugin_admin_summary"));
    auto* area = new QHBoxLayout;
    area->setSpacing(12);
    auto* left = new QFrame(main);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->addWidget(label("INSTALLED", 10, true, left));
    auto* scroll = new QScrollArea(left);
    // Lets the inner widget grow with the viewport; otherwise the rows would stay at their own
    // preferred width.
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* rows_layout = new QVBoxLayout(rows);
    // peek reads without subscribing; the effect that calls this function has already subscribed
    // to the selection.
    const std::optional<std::string> selected = plugins.service.admin_selection.peek();
    for (const LoadedPlugin& plugin : plugins.service.registry.discovery.plugins) {
        // An empty optional is unequal to any id, so without a selection no row is marked.
        rows_layout->addWidget(build_plugin_admin_row(plugins, plugin, selected == plugin.manifest.id, rows));
    }
    // Keeps a short list at the top instead of spreading the rows over the height.
    rows_layout->addStretch(1);
    scroll->setWidget(rows);
    left_layout->addWidget(scroll, 1);
    const bool none = plugins.service.registry.discovery.plugins.empty();
    PlainLabel* hint =
        styled(none ? "No plugins found. Open the plugins folder to install one." : "Select a plugin to inspect it.",
               style_paragraph(), left, "plugin_admin_hint");
    hint->setWordWrap(true);  // the list's column is narrower than the longer hint
    left_layout->addWidget(hint);
    apply_style(*left, style_plugin_admin_list_panel(admin_palette(plugins.settings.cell.settings)));
    area->addWidget(left);
    auto* right = new QFrame(main);
    auto* right_layout = new QVBoxLayout(right);
    apply_style(*right, style_plugin_admin_details_panel(admin_palette(plugins.settings.cell.settings)));
    // Errors change the look of the notice, not whether it appears: without any it carries the
    // "passed" message.
    const bool load_errors = !plugins.service.registry.discovery.errors.empty();
    PlainLabel* issues = styled(plugin_admin_issues(plugins),
                                style_plugin_admin_notice(admin_palette(plugins.settings.cell.settings), load_errors),
                                right, "plugin_admin_issues");
    issues->setWordWrap(true);
    right_layout->addWidget(issues);
    right_layout->addWidget(build_plugin_admin_details(plugins, right), 1);
    // The stretch sends spare width to the details, while the list stays near the width it asks
    // for.
    area->addWidget(right, 1);
    layout->addLayout(area, 1);
    return main;
}

}  // namespace

// Returns a copy, so a caller can keep the entry while the registry changes. An id whose plugin
// has left the registry gives the same empty result as no selection at all.
std::optional<LoadedPlugin> selected_plugin_entry(PluginReadings plugins) {
    const std::optional<std::string> selected = plugins.service.admin_selection.peek();
    if (!selected) return std::nullopt;
    for (const LoadedPlugin& plugin : plugins.service.registry.discovery.plugins) {
        if (plugin.manifest.id == *selected) return plugin;
    }
    return std::nullopt;
}

// Looks for a valid entry first, so a stale id falls through to the other two answers: no_plugins
// for an empty registry, none when other plugins remain.
PluginAdminSelection plugin_admin_selection_state(PluginReadings plugins) {
    if (selected_plugin_entry(plugins)) return PluginAdminSelection::plugin;
    if (plugins.service.registry.discovery.plugins.empty()) return PluginAdminSelection::no_plugins;
    return PluginAdminSelection::none;
}

std::string plugin_admin_summary(PluginReadings plugins) {
    const PluginDiscovery& discovery = plugins.service.registry.discovery;
    return fmt::format("{} installed · {} issue{}", discovery.plugins.size(), discovery.errors.size(),
                       plural_s(discovery.errors.size()));
}

// With 5 errors the text is a heading with the full count and "(showing first 3)", then min(5, 3)
// = 3 entries. With 2 errors the remark is left out and both are listed.
std::string plugin_admin_issues(PluginReadings plugins) {
    const PluginDiscovery& discovery = plugins.service.registry.discovery;
    const std::size_t issues = discovery.errors.size();
    if (issues == 0) return "Discovery check passed — no plugin issues.";
    std::string text = fmt::format("{} issue{}{}", issues, plural_s(issues), issues > 3 ? " (showing first 3)" : "");
    for (std::size_t i = 0; i < std::min<std::size_t>(issues, 3); ++i) {
        const PluginLoadError& error = discovery.errors[i];
        text += fmt::format("\n{}: {}", plugin_location_label(discovery.user_plugin_folder, error.path), error.message);
    }
    return text;
}

std::string plugin_admin_row_state(PluginReadings plugins, const LoadedPlugin& plugin) {
    const std::size_t commands = plugin.manifest.commands.size();
    const std::size_t events = plugin.manifest.events.size();
    return fmt::format("{} · {} · {} command{} · {} event{}",
                       plugin_enabled(plugins, plugin.manifest.id) ? "Enabled" : "Disabled", plugin.manifest.version,
                       commands, plural_s(commands), events, plural_s(events));
}

// Names the action a click would take, not the present state: an enabled plugin gives "Disable
// selected". Without a valid selection the caption is neutral.
std::string plugin_admin_enable_label(PluginReadings plugins) {
    const std::optional<LoadedPlugin> plugin = selected_plugin_entry(plugins);
    if (!plugin) return "Enable / Disable";
    return plugin_enabled(plugins, plugin->manifest.id) ? "Disable selected" : "Enable selected";
}

// Writes one line for each command and then one for each event, in manifest order. A manifest with
// neither gives an empty string.
std::string plugin_admin_commands_text(const LoadedPlugin& plugin) {
    const auto capabilities = [](const std::vector<PluginCapability>& list) {
        std::string text;
        for (const PluginCapability capability : list) {
            // The first capability gets " · " to set the list off from the scope or event before
            // it, later ones a comma: " · A, B". An empty list returns nothing, so no separator is
            // left dangling.
            text += text.empty() ? " · " : ", ";
            text += plugin_capability_description(capability);
        }
        return text;
    };
    std::string text;
    for (const PluginCommand& command : plugin.manifest.commands) {
        // The break goes before a line and is skipped while the text is empty, so there is none at
        // the start or the end; events continue the same text.
        if (!text.empty()) text += '\n';
        text += fmt::format("{} · {}{}", command.label, scope_name(command.scope), capabilities(command.capabilities));
    }
    for (const PluginEventSubscription& event : plugin.manifest.events) {
        if (!text.empty()) text += '\n';
        text += fmt::format("{} · event{}", plugin_event_kind_name(event.event), capabilities(event.capabilities));
    }
    return text;
}

// The window leaves its Enable button clickable without a selection, so the empty case has to be a
// quiet no-op. The entry is a copy, so the id passed on does not depend on the registry staying as
// it is during the call.
void toggle_selected_plugin(PluginAccess plugins) {
    const std::optional<LoadedPlugin> plugin = selected_plugin_entry(plugins);
    if (!plugin) return;
    set_plugin_enabled(plugins, plugin->manifest.id, !plugin_enabled(plugins, plugin->manifest.id));
}

// Keeps to one window at a time. The first call builds the fixed frame of titles, holder and
// buttons, binds the effect that fills the holder, and records the window in its cell; a later
// call finds it there and brings it forward.
void open_plugin_admin(PluginAccess plugins) {
    AppSignals& cells = plugins.window.cells;
    if (QWidget* open = cells.plugin_admin_window.peek().data()) {
        // Asked only of a minimized window, because showNormal would also take a maximized one
        // back to its normal size.
        if (open->isMinimized()) open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // Comes before the effect is bound, so that the first build already reads the settled
    // selection.
    settle_plugin_admin_selection(plugins.service);
    // Qt::Window gives the dialog a top-level window of its own, yet the main window still owns it
    // as its parent. WA_DeleteOnClose turns closing into destruction, which the destroyed handler
    // below relies on.
    auto* window = new QDialog(plugins.window.main_window.data(), Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("plugin_admin_window");
    window->setWindowTitle(QStringLiteral("Plugin Admin"));
    window->resize(plugin_admin_width, plugin_admin_height);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(label("Plugin Admin", 20, true, window));
    PlainLabel* subtitle = styled("Manage locally installed, capability-limited WebAssembly extensions.", Style{},
                                  window, "plugin_admin_subtitle");
    layout->addWidget(subtitle);
    // Stays in place while its contents are replaced, so the titles above and the buttons below
    // survive a rebuild. Zero margins keep the contents in line with them.
    auto* holder = new QWidget(window);
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);
    auto* buttons = new QHBoxLayout;
    auto* enable = new QPushButton(window);
    enable->setObjectName("plugin_admin_enable");

    // As the dialog's default button it is the one that Enter presses.
    enable->setDefault(true);
    auto* reload = new QPushButton(QStringLiteral("Reload"), window);
    auto* folder = new QPushButton(QStringLiteral("Open plugins folder"), window);
    auto* log = new QPushButton(QStringLiteral("Open plugin log"), window);
    auto* close = new QPushButton(QStringLiteral("Close"), window);
    close->setMinimumWidth(92);
    for (QPushButton* button : {enable, reload, folder, log}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(enable, &QPushButton::clicked, window, [plugins] { toggle_selected_plugin(plugins); });
    QObject::connect(reload, &QPushButton::clicked, window, [plugins] { reload_plugins(plugins); });
    QObject::connect(folder, &QPushButton::clicked, window, [plugins] { open_user_plugin_folder(plugins); });
    QObject::connect(log, &QPushButton::clicked, window,
                     [plugins] { open_plugin_log(plugins, PluginLogTarget::file); });
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
    // The two reads subscribe the effect to the settings revision and the selection. The registry
    // is read as plain data, so a change in it shows here once one of these signals fires. The
    // Enable button lies outside the holder, and the effect replaces just its caption.
    bind_effect(*window, [plugins, holder, enable] {
        (void)plugins.window.cells.settings_revision.get();
        (void)plugins.service.admin_selection.get();
        // Rebuilt as a whole: a click on a row lands here while that row is still on the stack.
        for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Deletion waits for the event loop, so without hide() the old and the new contents
            // would share the holder until then. Taking direct children is enough, since their
            // descendants go with them.
            old->hide();
            old->deleteLater();
        }
        holder->layout()->addWidget(build_plugin_admin_main(plugins, holder));
        enable->setText(q(plugin_admin_enable_label(plugins)));
    });
    // The header and the Enable button follow a theme switch as the rebuilt rows do.
    bind_style(*subtitle, [plugins] {
        (void)plugins.window.cells.settings_revision.get();
        return style_caption_11_muted(admin_palette(plugins.settings.cell.settings));
    });
    bind_style(*enable, [plugins] {
        (void)plugins.window.cells.settings_revision.get();
        return style_accent_button_min_width(admin_palette(plugins.settings.cell.settings), 130);
    });
    // Runs once the window is destroyed, not merely hidden: it clears the cell so that the next
    // command builds a new window, then returns activation and focus to the main window and its
    // editor. The lambda holds its own copy of the access object, because open_plugin_admin has
    // long returned.
    QObject::connect(window, &QObject::destroyed, plugins.window.main_window.data(), [plugins] {
        plugins.window.cells.plugin_admin_window.set(nullptr);
        // The main window may itself be gone by now, in which case its pointer is null.
        if (QWidget* main = plugins.window.main_window.data()) main->activateWindow();
        refocus_active_editor(plugins.window.focus);
    });
    // Recorded after the destroyed handler is connected, so the cell does not hold a window whose
    // end would go unnoticed.
    cells.plugin_admin_window.set(window);
    window->show();
}

}  // namespace quillmark::app
