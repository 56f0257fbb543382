/*
 * Builds the About and Debug Info windows and carries out what their buttons offer: opening the
 * documentation, opening the project page and copying the diagnostic lines. The two open functions
 * give open_tool_window a closure that fills the new window, and the buttons call the same public
 * functions that other code can call. debug_info_lines gathers its facts afresh on each call, once
 * for the window's list and again for a copy, so the copied text can be newer than the lines on
 * screen. Colours come through bound styles that read the settings revision, so an open window can
 * follow a theme change.
 */
#include "panels/about_window.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPaintEngine>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "editing/clipboard_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_access.hpp"
#include "files/file_commands.hpp"
#include "files/linked_file_commands.hpp"
#include "platform/system_open.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/ui/tool_window_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "sessions/session_commands.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

// Asks a one-pixel image for its paint engine, so no window has to exist; the answer is about
// painting on a QImage. The engine belongs to the probe, so its type is read while the probe lives
// and just a name is returned.
std::string paint_engine_name() {
    QImage probe(1, 1, QImage::Format_ARGB32);
    const QPaintEngine* engine = probe.paintEngine();
    if (engine == nullptr) return "Unavailable";
    switch (engine->type()) {
        case QPaintEngine::Raster:
            return "Raster";
        case QPaintEngine::OpenGL2:
            return "OpenGL";
        default:
            return "Other";
    }
}

// The discarded read of the revision is there for its effect: a bound style that calls this
// function becomes dependent on the settings and is worked out again when they change. Without it
// the palette would stay as first computed.
UiPalette window_palette(SettingsAccess settings) {
    (void)settings.cells.settings_revision.get();
    return make_ui_palette(settings.cell.settings.editor.theme);
}

void build_about_dialog(AppState& state, QWidget& window) {
    auto* column = new QVBoxLayout(&window);
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    // This stretch and the equal one at the end of the row keep the badge and the names centred
    // between them.
    header->addStretch(1);
    auto* badge = new PlainLabel(QStringLiteral("QM"), &window);
    badge->setObjectName(QStringLiteral("about_badge"));
    badge->setAlignment(Qt::AlignCenter);
    bind_style(*badge, [&state] { return style_about_badge(window_palette(state)); });
    header->addWidget(badge);
    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    names->addStretch(1);
    names->addWidget(report_label(window, QStringLiteral("Quillmark"), 27, Bold::yes));
    auto* version = report_label(window, qt_text(fmt::format("Version {}", quillmark_version)), 13, Bold::yes);
    version->setObjectName(QStringLiteral("about_version"));
    names->addWidget(version);
    names->addStretch(1);
    header->addLayout(names);
    header->addStretch(1);
    // The header takes the spare height, which keeps the button row at the bottom edge.
    column->addLayout(header, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* documentation = new QPushButton(QStringLiteral("Documentation"), &window);
    documentation->setObjectName(QStringLiteral("about_documentation"));
    auto* project = new QPushButton(QStringLiteral("Riroriz++ Project"), &window);
    project->setObjectName(QStringLiteral("about_project"));
    // In a QDialog a push button is autoDefault unless told otherwise, and Enter could then press
    // one of these two while it has the focus.
    for (QPushButton* button : {documentation, project}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    QPushButton* ok = accent_button(state, window, QStringLiteral("OK"), 92);
    ok->setObjectName(QStringLiteral("about_ok"));
    buttons->addWidget(ok);
    column->addLayout(buttons);

    // The window is the context object of these connections, so they end when it is destroyed. The
    // state is held by reference and has to outlive the window.
    QObject::connect(documentation, &QPushButton::clicked, &window, [&state] { open_documentation(state); });
    // The function that opens the address is passed in, so open_project_page itself is not bound
    // to one way of opening it.
    QObject::connect(project, &QPushButton::clicked, &window,
                     [&state] { open_project_page(state, open_with_default_handler); });
    QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
    close_on_escape(window);
}

// Builds one numbered line of the list. The position counts from 0 and serves both the ordinal's
// text and the row's style.
QWidget* debug_info_row(SettingsAccess settings, QWidget& parent, std::size_t position, const std::string& line) {
    auto* row = new QWidget(&parent);
    row->setObjectName(QStringLiteral("debug_info_row"));
    auto* layout = new QHBoxLayout(row);
    auto* number = new PlainLabel(QString::fromStdString(debug_info_ordinal(position)), row);
    layout->addWidget(number);
    auto* text = new PlainLabel(QString::fromStdString(line), row);
    text->setObjectName(QStringLiteral("debug_info_line"));
    text->setMinimumWidth(0);
    // With the Ignored policy and a minimum width of 0, a long line such as a path cannot force
    // the row wider than the list, which has its horizontal scroll bar switched off.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text, 1);
    // The access object is captured by value because the closure runs again after this function
    // has returned. The row and its number depend on the palette and are bound; the text style
    // takes no palette and is applied once.
    bind_style(*row, [settings, position] { return style_debug_info_row(window_palette(settings), position); });
    bind_style(*number, [settings] { return style_debug_info_ordinal(window_palette(settings)); });
    apply_style(*text, style_debug_info_line());
    return row;
}

void build_debug_info_dialog(AppState& state, QWidget& window) {
    auto* column = new QVBoxLayout(&window);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(report_label(window, QStringLiteral("Debug Info"), 20, Bold::yes));
    auto* hint =
        report_label(window, QStringLiteral("Copy this diagnostic summary when reporting a Quillmark problem."), 11);
    hint->setEnabled(false);
    heading->addWidget(hint);
    column->addLayout(heading);

    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("debug_info_list"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines are taken once, while the window is being built, and the list does not change with
    // later events.
    const std::vector<std::string> lines = debug_info_lines(state);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(list);
        // The widget placed on an item does not set the item's height, so the hint reserves 30
        // pixels for it.
        item->setSizeHint(QSize(0, 30));
        list->setItemWidget(item, debug_info_row(state, *list, i, lines[i]));
    }
    column->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* copy = new QPushButton(QStringLiteral("Copy debug info to clipboard"), &window);
    copy->setObjectName(QStringLiteral("debug_info_copy"));
    copy->setAutoDefault(false);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    QPushButton* ok = accent_button(state, window, QStringLiteral("OK"), 92);
    ok->setObjectName(QStringLiteral("debug_info_ok"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Gathers the lines again instead of reading them back from the list.
    QObject::connect(copy, &QPushButton::clicked, &window, [&state] { copy_debug_info(state); });
    QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
    close_on_escape(window);
}

}  // namespace

void open_about_window(AppState& state) {
    open_tool_window(state, &state.cells().about_window, ToolWindow::about,
                     [&state](QWidget& window) { build_about_dialog(state, window); });
}

// Collects the folders to search without judging them. The executable's folder stays unset when Qt
// cannot name it, the source folder is fixed at build time, and the error_code overload makes a
// failed current_path give an empty path instead of an exception.
DocumentationPlaces documentation_places() {
    DocumentationPlaces places;
    const QString folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty()) places.executable_folder = std::filesystem::path(folder.toStdString());
    places.source_folder = std::filesystem::path(QUILLMARK_APP_SOURCE_DIR);
    std::error_code error;
    places.working_folder = std::filesystem::current_path(error);
    return places;
}

void open_documentation(AppState& state) { open_documentation(state, documentation_places()); }

void open_documentation(AppState& state, const DocumentationPlaces& places) {
    const auto found = find_documentation(places);
    // A miss is reported in the status text and the focus returns to the editor, so the user can
    // go on typing.
    if (!found) {
        set_status_text(state, std::string(documentation_missing_text));
        refocus_active_editor(state);
        return;
    }
    open_in_editor_or_shell(state, *found, "Quillmark documentation");
}

void open_project_page(WindowAccess window,
                       const std::function<std::expected<void, std::string>(const std::string&)>& open_address) {
    open_with_system_and_report(window, std::string(project_page_address), "Riroriz++ project page", open_address);
}

// Gathers raw facts from the application, the settings, the open documents, the plugins and the
// sessions, and leaves their wording and order to build_debug_info_text.
std::vector<std::string> debug_info_lines(AppState& state) {
    const AppHandles& handles = state.handles;
    DebugInfoFacts facts;
    const QString executable = QCoreApplication::applicationFilePath();
    if (!executable.isEmpty()) facts.executable = std::filesystem::path(executable.toStdString());
    facts.profile_folder = handles.profile.custom_root;
    facts.settings_source = std::string(settings_source_name(handles.profile.source));
    facts.settings_path = handles.settings.path;
    facts.theme = handles.settings.settings.editor.theme;
    facts.open_documents = handles.document_store.documents().size();
    // The id is peeked, so an effect that called this function would not come to depend on the
    // active document. If there is no id or no entry for it, the encoding and the detection report
    // keep their initial values.
    if (const auto id = state.cells().active_document.peek()) {
        if (const DocumentEntry* entry = handles.document_store.find_document_entry(*id)) {
            facts.active_encoding = entry->encoding;
            facts.detection = entry->detection_report;
        }
    }
    const PluginDiscovery& plugins = plugin_registry(state).discovery;
    facts.loaded_plugins = plugins.plugins.size();
    facts.plugin_issues = plugins.errors.size();
    const SessionWindowState* sessions = state.sessions.get();
    // The order of the tests matters: the session state and its recovery part may both be missing,
    // and has_store is asked when both are there.
    facts.recovery_store = sessions != nullptr && sessions->recovery && sessions->recovery->has_store();
    // Joins three parts with middle dots: the version of Qt loaded at run time, the platform
    // plugin's name, such as xcb, and the paint engine, such as Raster.
    facts.renderer = fmt::format("Qt {} \u00b7 {} \u00b7 {}", qVersion(), QGuiApplication::platformName().toStdString(),
                                 paint_engine_name());
    return build_debug_info_text(facts);
}

void open_debug_info_window(AppState& state) {
    open_tool_window(state, &state.cells().debug_info_window, ToolWindow::debug_info,
                     [&state](QWidget& window) { build_debug_info_dialog(state, window); });
}

void copy_debug_info(AppState& state) {
    const std::string text = join_debug_info(debug_info_lines(state));
    // A missing clipboard is turned into the same kind of error as a failed write, so one status
    // line serves both. It then reads "Could not copy debug info: no clipboard".
    const auto written = state.clipboard ? state.clipboard->clipboard->write_text(text)
                                         : ClipboardResult<void>(std::unexpected(
                                               ClipboardReadError{ClipboardReadError::Kind::os_error, "no clipboard"}));
    set_status_text(state, written ? std::string("Copied debug info to clipboard")
                                   : "Could not copy debug info: " + written.error().message);
}

}  // namespace quillmark::app
