/*
 * Opens a window with the text counts, file details and selection figures of the active document.
 * The text and the active view's selections are read once, summarised, and handed to a builder
 * that lays them out as labels. Nothing is bound to the document afterwards, so the figures stay
 * as they were until the window is closed and opened again.
 */
#include "panels/summary_window.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/panels/document_summary.hpp"
#include "quillmark/panels/side_panel.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Anchor and caret are passed on as they stand, so a selection made backwards has its larger
// offset first.
std::vector<SummaryRegion> selection_regions(EditorView& view) {
    // Scintilla reports at least one selection even when nothing is selected: a bare caret at
    // offset 12 becomes a region from 12 to 12, so the list having entries does not mean that text
    // is selected.
    const long count = view.SendScintilla(Sci::SCI_GETSELECTIONS);
    // The rows of a column selection keep their horizontal position.
    const bool rectangular = view.SendScintilla(Sci::SCI_SELECTIONISRECTANGLE) != 0;
    std::vector<SummaryRegion> regions;
    for (long i = 0; i < count; ++i) {
        regions.push_back({view.text_offset(view.SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, i)),
                           view.text_offset(view.SendScintilla(Sci::SCI_GETSELECTIONNCARET, i)), rectangular});
    }
    return regions;
}

QWidget* stat_tile(QWidget& parent, const QString& caption, std::uint64_t value, const char* name) {
    auto* tile = new QFrame(&parent);
    tile->setFrameShape(QFrame::StyledPanel);
    tile->setFixedHeight(76);
    tile->setMinimumWidth(0);
    auto* column = new QVBoxLayout(tile);
    auto* number = report_label(*tile, QString::fromStdString(format_thousands(value)), 20, Bold::yes);
    // The name goes on the number and not on the tile, so looking it up finds the label with the
    // value.
    number->setObjectName(QString::fromLatin1(name));
    column->addWidget(number);
    column->addWidget(report_label(*tile, caption, 10));
    return tile;
}

QWidget* text_field(QWidget& parent, const QString& caption, const std::string& value, const char* name) {
    auto* field = new QWidget(&parent);
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(report_label(*field, caption, 10));
    auto* shown = report_label(*field, QString::fromStdString(value), 11, Bold::yes);
    // As in stat_tile(), the name belongs to the label that holds the value.
    shown->setObjectName(QString::fromLatin1(name));
    column->addWidget(shown);
    return field;
}

// Equal stretch shares the width evenly, so four tiles get about a quarter each. The row is
// created without a parent, and addLayout() takes ownership of it.
void add_row(QVBoxLayout& column, std::initializer_list<QWidget*> parts) {
    auto* row = new QHBoxLayout;
    for (QWidget* part : parts) row->addWidget(part, 1);
    column.addLayout(row);
}

void build_summary_dialog(QWidget& window, const DocumentSummary& summary, Theme theme) {
    const SummaryCounts& counts = summary.counts;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(report_label(window, QStringLiteral("Document summary"), 20, Bold::yes));
    auto* name = report_label(window, QString::fromStdString(summary.name), 11);
    name->setObjectName(QStringLiteral("summary_name"));
    // HexArgb writes the colour as #AARRGGBB, so transparency survives into the style sheet; the
    // default name() would drop it. The colour is worked out once, from the theme at opening.
    name->setStyleSheet(
        QStringLiteral("color: %1;").arg(to_qcolor(at_percent(make_ui_palette(theme).text, 70)).name(QColor::HexArgb)));
    column->addWidget(name);

    column->addWidget(report_label(window, QStringLiteral("File"), 12, Bold::yes));
    auto* location = report_label(window, QString::fromStdString(summary.location), 11);
    location->setObjectName(QStringLiteral("summary_location"));
    // Paths can be long, so this label may shorten what it shows.
    location->set_elide(true);
    column->addWidget(location);
    add_row(*column,
            {text_field(window, QStringLiteral("Created"), summary.created, "summary_created"),
             text_field(window, QStringLiteral("Modified"), summary.modified, "summary_modified"),
             text_field(window, QStringLiteral("Line endings"), summary.line_endings, "summary_line_endings")});

    column->addWidget(report_label(window, QStringLiteral("Document"), 12, Bold::yes));
    add_row(*column, {stat_tile(window, QStringLiteral("Characters"), counts.characters, "summary_characters"),
                      stat_tile(window, QStringLiteral("Words"), counts.words, "summary_words"),
                      stat_tile(window, QStringLiteral("Lines"), counts.lines, "summary_lines"),
                      stat_tile(window, QStringLiteral("Length (bytes)"), counts.length_bytes, "summary_bytes")});

    column->addWidget(report_label(window, QStringLiteral("Selection"), 12, Bold::yes));
    // Decided by the same count that the Ranges tile shows, so the line and the tile agree.
    auto* selection = report_label(
        window,
        counts.ranges != 0 ? QStringLiteral("\u2022 Active selection") : QStringLiteral("\u2022 No active selection"),
        11);
    selection->setObjectName(QStringLiteral("summary_selection"));
    column->addWidget(selection);
    add_row(*column,
            {stat_tile(window, QStringLiteral("Selected characters"), counts.selected_characters,
                       "summary_selected_characters"),
             stat_tile(window, QStringLiteral("Selected bytes"), counts.selected_bytes, "summary_selected_bytes"),
             stat_tile(window, QStringLiteral("Ranges"), counts.ranges, "summary_ranges")});
    column->addWidget(report_label(window, QStringLiteral("Character totals exclude line-ending characters."), 10));
    // Takes the spare height, which keeps the footer at the bottom when the window is taller than
    // its content.
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    ok->setObjectName(QStringLiteral("summary_ok"));
    ok->setAutoDefault(false);
    // The window is also the connection's context object, so the handler that refers to it goes
    // away with it.
    QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
    footer->addWidget(ok);
    column->addLayout(footer);
}

}  // namespace

void open_summary_window(PanelAccess panels) {
    AppSignals& cells = panels.window.cells;
    // Checked before the document, so an open window comes forward even when no document is active
    // any more.
    if (!cells.summary_window.peek().isNull()) {
        // Brought forward with the values it was opened with.
        open_tool_window(panels, &cells.summary_window, ToolWindow::summary, [](QWidget&) {});
        return;
    }
    const std::optional<DocumentId> id = cells.active_document.peek();
    // No active id and an id without an entry both give null and are refused alike.
    const DocumentEntry* entry = id ? panels.editor.documents.store.find_document_entry(*id) : nullptr;
    if (entry == nullptr) {
        set_status_text(cells, "No active editor");
        return;
    }
    const Rope text = entry->text;
    std::vector<SummaryRegion> regions;
    const SplitLayout& layout = cells.split_layout.peek();
    // A document can have a view in more than one split, each with its own selection; only the
    // active split's counts. Without a view there the regions stay empty, and the document's own
    // figures are still shown.
    if (EditorView* view = panels.editor.documents.views.view(*id, layout.active_view)) {
        regions = selection_regions(*view);
    }
    const DocumentSummary summary = summarize_document(text, entry->line_ending, entry->path, regions);
    set_status_text(cells, summary_status_text(summary.counts));
    // The builder holds the summary by reference to a local variable, so it must run before this
    // call returns and must not be kept for later.
    open_tool_window(panels, &cells.summary_window, ToolWindow::summary,
                     [&summary, theme = panels.editor.settings.editor.theme](QWidget& window) {
                         build_summary_dialog(window, summary, theme);
                     });
}

}  // namespace quillmark::app
