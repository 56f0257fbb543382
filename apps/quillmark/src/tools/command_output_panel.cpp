/*
 * Builds the page's widgets once and then leaves all updates to bindings, which run again when a
 * signal they read changes. The lines stay in the session: the list's model only borrows them, so
 * every change of the output must be followed by a bump of the output revision, or the view keeps
 * stale rows. One large effect refreshes the toolbar, the rows and the placeholder texts, while
 * smaller bindings handle colours and visibility. Button clicks go back to the command functions,
 * whose signal changes return here.
 */
#include "tools/command_output_panel.hpp"

#include <QAbstractListModel>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "quillmark/ui/command_output_styles.hpp"
#include "tools/external_commands.hpp"
#include "tools/run_dialog.hpp"
#include "widgets/code_font.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"

namespace quillmark::app {

namespace {

QPushButton* toolbar_button(QWidget& parent, const QString& label, const QString& tooltip, const QString& name) {
    auto* button = new QPushButton(label, &parent);
    button->setObjectName(name);
    set_tooltip_text(*button, tooltip);
    button->setAutoDefault(false);
    return button;
}

// The output's lines as the list shows them: read in place, so a redraw while a command writes
// costs the visible rows, not the whole list.
class OutputLinesModel final : public QAbstractListModel {
public:
    // Keeps a reference to the output and copies nothing, so the session must outlive the list
    // that owns this model.
    OutputLinesModel(const CommandOutput& output, QObject* parent) : QAbstractListModel(parent), output_(output) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(output_.lines.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // An index may date from before the output got shorter, so the row is checked against the
        // present size and yields an empty value when it is past the end. The validity test comes
        // first because an invalid index has row -1.
        if (role != Qt::DisplayRole || !index.isValid() ||
            static_cast<std::size_t>(index.row()) >= output_.lines.size())
            return {};
        return QString::fromStdString(output_.lines[static_cast<std::size_t>(index.row())]);
    }
    // A full reset makes the list ask for the row count and the visible rows again, whatever
    // happened to the lines: appended, replaced or cleared. It also drops the selection in the
    // list.
    void output_changed() {
        beginResetModel();
        endResetModel();
    }

private:
    const CommandOutput& output_;
};

// The theme is plain data that no binding can follow. Reading the settings revision first ties
// each binding that calls this to settings changes, so the page recolours with the theme; without
// that read it would keep its first colours.
UiPalette panel_palette(AppState& state) {
    (void)state.cells().settings_revision.get();
    return make_ui_palette(state.handles.settings.settings.editor.theme);
}

// The lines take their look from the item rules: even lines on the list's own fill, odd ones on
// the stripe (the list's alternate rows).
QString output_lines_sheet(const UiPalette& palette) {
    // Indexes 0 and 1 stand for all even and all odd rows; a sheet has only the plain and the
    // alternate rule to tell them apart.
    const Style even = style_command_output_line(palette, 0);
    const Style odd = style_command_output_line(palette, 1);
    // Both values go in with one arg call, so a percent sign inside the first cannot be taken for
    // a place marker. The odd style must carry a background, since it is dereferenced unchecked.
    // HexArgb keeps the alpha, so a translucent stripe stays translucent.
    return QStringLiteral(
               "QListView#command_output_lines { background-color: transparent; border: 0px; }\n"
               "QListView#command_output_lines::item { %1}\n"
               "QListView#command_output_lines::item:alternate { background-color: %2; }\n")
        .arg(style_declarations(even), to_qcolor(*odd.background).name(QColor::HexArgb));
}

}  // namespace

// The session must have been built before this call. The page belongs to the parent, but the
// caller still has to put it into a layout. The bindings and click handlers hold references to the
// state and the session, so both must outlive the page.
QWidget* build_command_output_panel(AppState& state, QWidget& parent) {
    ExternalCommandSession& session = external_command_session(state);
    auto* page = new QWidget(&parent);
    page->setObjectName(QStringLiteral("command_output_page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(page);
    strip->setFixedHeight(34);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(3);
    auto* title = new PlainLabel(QString(), strip);
    title->setObjectName(QStringLiteral("command_output_title"));
    // The same bold font serves the placeholder's heading further down.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    // Created without a label: the effect at the end writes it, since it contains the number of
    // running commands.
    auto* stop = toolbar_button(*strip, QString(), QStringLiteral("Stop all running external commands"),
                                QStringLiteral("command_output_stop"));
    auto* clear = toolbar_button(*strip, QStringLiteral("Clear"), QStringLiteral("Clear output"),
                                 QStringLiteral("command_output_clear"));
    // Dims the button while there is nothing to clear; the effect at the end sets the opacity
    // together with the enabled state.
    auto* clear_look = new QGraphicsOpacityEffect(clear);
    clear->setGraphicsEffect(clear_look);
    row->addWidget(stop);
    row->addWidget(clear);
    row->addStretch(1);
    auto* close = toolbar_button(*strip, QStringLiteral("\u00d7"), QStringLiteral("Close output"),
                                 QStringLiteral("command_output_close"));
    close->setFixedSize(24, 24);
    row->addWidget(close);
    column->addWidget(strip);

    auto* content = new QWidget(page);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    // The list sits in a box of its own, which hides it until output is captured; the list's own
    // sheet holds the lines' look.
    auto* list_box = new QWidget(content);
    auto* list_column = new QVBoxLayout(list_box);
    list_column->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QListView(list_box);
    lines->setObjectName(QStringLiteral("command_output_lines"));
    // The list is the model's parent because setModel takes no ownership; this way the model goes
    // with the list.
    auto* lines_model = new OutputLinesModel(session.output, lines);
    lines->setModel(lines_model);
    // Lets the list measure one row and use that height for all, which keeps long outputs cheap to
    // lay out. It holds only while every line has the same font and height.
    lines->setUniformItemSizes(true);
    // Command output lines its columns up with blanks.
    use_code_font(*lines);
    lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Needed for the sheet's alternate rule to apply at all.
    lines->setAlternatingRowColors(true);
    list_column->addWidget(lines);
    // The list box and the placeholder both have stretch 1, but the bindings below show them in
    // turn by whether the output has lines, so the visible one takes the whole area.
    stack->addWidget(list_box, 1);
    auto* placeholder = new QWidget(content);
    auto* card = new QVBoxLayout(placeholder);
    card->addStretch(1);
    auto* mark = new PlainLabel(QString(), placeholder);
    mark->setObjectName(QStringLiteral("command_output_mark"));
    mark->setAlignment(Qt::AlignCenter);
    auto* heading = new PlainLabel(QString(), placeholder);
    heading->setObjectName(QStringLiteral("command_output_heading"));
    heading->setFont(bold);
    auto* note = new PlainLabel(QString(), placeholder);
    auto* open_run = new QPushButton(QStringLiteral("Open Run\u2026"), placeholder);
    open_run->setObjectName(QStringLiteral("command_output_open_run"));
    set_tooltip_text(*open_run, QStringLiteral("Open saved and ad hoc commands"));
    for (QWidget* part : std::initializer_list<QWidget*>{mark, heading, note, open_run}) {
        card->addWidget(part, 0, Qt::AlignHCenter);
    }
    // Pairs with the stretch above the mark to centre the block vertically.
    card->addStretch(1);
    stack->addWidget(placeholder, 1);
    column->addWidget(content, 1);

    // Both conditions count: the output can be open while another page of the bottom panel is
    // selected.
    bind_style(*page, [&state] {
        const AppSignals& cells = state.cells();
        const bool shown = cells.command_output_shown.get() && cells.bottom_panel_page.get() == BottomPanelTab::output;
        return style_command_output_body(panel_palette(state), shown);
    });
    bind_style(*mark, [&state] { return style_command_output_badge(panel_palette(state)); });
    bind_effect(*lines, [&state, lines] { lines->setStyleSheet(output_lines_sheet(panel_palette(state))); });
    bind_style(*list_box, [&session] {
        (void)session.output_revision.get();
        return style_command_output_list(!session.output.lines.empty());
    });
    bind_style(*placeholder, [&session] {
        (void)session.output_revision.get();
        return std::move(Style{}.hide_when(!session.output.lines.empty()));
    });
    // Depends on the running count alone, so it needs no read of the output revision.
    bind_style(*open_run, [&session] { return style_open_run_button_visibility(session.running_count.get() > 0); });

    // The page is the context object of these connections, so they end with it and no click
    // reaches a page already gone.
    QObject::connect(stop, &QPushButton::clicked, page, [&state] { stop_external_commands(state); });
    QObject::connect(clear, &QPushButton::clicked, page, [&state] { clear_command_output(state); });
    QObject::connect(close, &QPushButton::clicked, page, [&state] { close_command_output(state); });
    QObject::connect(open_run, &QPushButton::clicked, page, [&state] { open_run_dialog(state); });

    // Reads the revision and the count before any return, so that both are followed on every run.
    // The revision matters because the output itself is no signal.
    bind_effect(*page, [&session, title, stop, clear, clear_look, lines, lines_model, mark, heading, note] {
        (void)session.output_revision.get();
        const std::size_t running = session.running_count.get();
        const CommandOutput& output = session.output;
        title->setText(QString::fromStdString(command_output_title_text(output)));
        stop->setText(QString::fromStdString(stop_button_label(running)));
        stop->setEnabled(running > 0);
        const bool can_clear = can_clear_command_output(output);
        clear->setEnabled(can_clear);
        clear_look->setOpacity(can_clear ? 1.0 : 0.42);
        const CommandOutputState shown = command_output_state(output, running);
        // The list follows new lines unless the reader has scrolled up from the end.
        const QScrollBar* scroll = lines->verticalScrollBar();
        // Measured before the reset, because new rows move the maximum. With a maximum of 120, a
        // reader at 120 is taken to the new end and one at 80 is not; a list too short to scroll
        // has 0 for both and counts as at the end.
        const bool at_end = scroll->value() == scroll->maximum();
        lines_model->output_changed();
        if (shown == CommandOutputState::lines) {
            if (at_end) lines->scrollToBottom();
            // The placeholder is hidden while there are lines, so its texts may stay as they were.
            return;
        }
        const CommandOutputPlaceholder texts = command_output_placeholder(shown);
        // The length is passed along, so these texts need no terminating zero.
        mark->setText(QString::fromUtf8(texts.mark.data(), static_cast<qsizetype>(texts.mark.size())));
        heading->setText(QString::fromUtf8(texts.heading.data(), static_cast<qsizetype>(texts.heading.size())));
        note->setText(QString::fromUtf8(texts.note.data(), static_cast<qsizetype>(texts.note.size())));
    });
    return page;
}

}  // namespace quillmark::app
