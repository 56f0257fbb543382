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
#include "files/file_commands.hpp"
#include "files/linked_file_commands.hpp"
#include "platform/system_open.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "sessions/session_commands.hpp"
#include "ui/plain_label.hpp"
#include "ui/report_window_parts.hpp"
#include "ui/style_adapter.hpp"
#include "ui/tool_window.hpp"

namespace quillmark::app {

namespace {

QString css(Rgba colour) { return to_qcolor(colour).name(QColor::HexArgb); }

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

void build_about_dialog(AppState& state, QWidget& window) {
    const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
    auto* column = new QVBoxLayout(&window);
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    header->addStretch(1);
    auto* badge = report_label(window, QStringLiteral("QM"), 34, Bold::yes);
    badge->setObjectName(QStringLiteral("about_badge"));
    badge->setFixedSize(88, 88);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 18px;")
                             .arg(css(palette.accent), css(palette.on_accent)));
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
    column->addLayout(header, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* documentation = new QPushButton(QStringLiteral("Documentation"), &window);
    documentation->setObjectName(QStringLiteral("about_documentation"));
    auto* project = new QPushButton(QStringLiteral("Riroriz++ Project"), &window);
    project->setObjectName(QStringLiteral("about_project"));
    for (QPushButton* button : {documentation, project}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    QPushButton* ok = accent_button(state, window, QStringLiteral("OK"), 92);
    ok->setObjectName(QStringLiteral("about_ok"));
    buttons->addWidget(ok);
    column->addLayout(buttons);

    QObject::connect(documentation, &QPushButton::clicked, &window, [&state] { open_documentation(state); });
    QObject::connect(project, &QPushButton::clicked, &window,
                     [&state] { open_project_page(state, open_with_default_handler); });
    QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
    close_on_escape(window);
}

QWidget* debug_info_row(QWidget& parent, std::size_t position, const std::string& line, const UiPalette& palette) {
    auto* row = new QWidget(&parent);
    row->setObjectName(QStringLiteral("debug_info_row"));
    row->setFixedHeight(30);
    row->setAttribute(Qt::WA_StyledBackground);
    Rgba border = palette.text;
    border.a = 26;
    row->setStyleSheet(QStringLiteral("#debug_info_row { border-bottom: 1px solid %1; %2 }")
                           .arg(css(border), position % 2 == 1
                                                 ? QStringLiteral("background: %1;").arg(css(palette.stripe))
                                                 : QString()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    auto* number = report_label(*row, QString::fromStdString(debug_info_ordinal(position)), 10);
    number->setFixedWidth(32);
    Rgba muted = palette.text;
    muted.a = 122;
    number->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted)));
    layout->addWidget(number);
    auto* text = report_label(*row, QString::fromStdString(line), 12);
    text->setObjectName(QStringLiteral("debug_info_line"));
    text->set_elide(true);
    text->setMinimumWidth(0);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text, 1);
    return row;
}

void build_debug_info_dialog(AppState& state, QWidget& window) {
    const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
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
    const std::vector<std::string> lines = debug_info_lines(state);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(0, 30));
        list->setItemWidget(item, debug_info_row(*list, i, lines[i], palette));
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
    QObject::connect(copy, &QPushButton::clicked, &window, [&state] { copy_debug_info(state); });
    QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
    close_on_escape(window);
}

}  // namespace

void open_about_window(AppState& state) {
    open_tool_window(state, &state.cells().about_window, ToolWindow::about,
                     [&state](QWidget& window) { build_about_dialog(state, window); });
}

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
    if (!found) {
        set_status_text(state, std::string(documentation_missing_text));
        refocus_active_editor(state);
        return;
    }
    open_in_editor_or_shell(state, *found, "Quillmark documentation");
}

void open_project_page(AppState& state,
                       const std::function<std::expected<void, std::string>(const std::string&)>& open_address) {
    constexpr std::string_view label = "Riroriz++ project page";
    const auto opened = open_address(std::string(project_page_address));
    set_status_text(
        state, opened ? fmt::format("Opened {}", label) : fmt::format("Could not open {}: {}", label, opened.error()));
    refocus_active_editor(state);
}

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
    facts.recovery_store = sessions != nullptr && sessions->recovery && sessions->recovery->has_store();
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
    const auto written = state.clipboard ? state.clipboard->clipboard->write_text(text)
                                         : ClipboardResult<void>(std::unexpected(
                                               ClipboardReadError{ClipboardReadError::Kind::os_error, "no clipboard"}));
    set_status_text(state, written ? std::string("Copied debug info to clipboard")
                                   : "Could not copy debug info: " + written.error().message);
}

}  // namespace quillmark::app
