/*
 * Turns the tables of preference pages and bands into widgets. Rows are built from items, groups
 * from rows, and a page or bar from groups, with one switch deciding the widget for each item
 * kind. Clicks and typing go to the engine or its drafts, and the widgets come back up to date
 * through two counters: the settings revision for stored values and the drafts revision for
 * unapplied ones. The widgets hold references into the table, the engine and the counters, so
 * these must outlive them.
 */
#include "preferences_window/preference_page_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editor/editor_access.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "quillmark/preference_pages/preference_styles.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// Labels follow every stored change.
const Settings& live_settings(EditorAccess editor) { return live_settings(editor.settings, editor.documents.cells); }

// Starting from the widget's own font keeps its family and other traits; only size and weight
// change.
void set_font(QWidget& widget, int pixel_size, bool bold) {
    QFont font = widget.font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    widget.setFont(font);
}

// The returned widget has no parent yet, and the caller's layout takes it over. The bindings
// capture item by reference, so the table entry must not be a temporary.
QWidget* build_item(EditorAccess editor, PreferenceEngine& engine, const PreferenceItem& item,
                    Signal<std::uint64_t>& drafts_revision) {
    switch (item.kind) {
        case PreferenceItemKind::check:
        case PreferenceItemKind::option:
        case PreferenceItemKind::button: {
            // The caption is a function rather than a text, so it can be worked out again when a
            // setting or a draft changes.
            auto button = make_text_button(
                [editor, &engine, &item] { return qt_text(item_label(item, live_settings(editor), engine.drafts())); },
                [&engine, &item] { item.click(engine); });
            TextButton* shown = button.release();
            shown->setObjectName(QStringLiteral("preference_control"));
            // Choices kept on the page (a language, a custom entry) mark themselves from the drafts.
            bind_effect(*shown, [editor, &drafts_revision, shown] {
                (void)editor.documents.cells.settings_revision.get();
                (void)drafts_revision.get();
                shown->refresh_caption();
            });
            return shown;
        }
        case PreferenceItemKind::value_text: {
            auto* label = new PlainLabel;
            label->setWordWrap(true);
            bind_text(*label, [editor, &item] { return qt_text(item.value(live_settings(editor))); });
            return label;
        }
        case PreferenceItemKind::note: {
            auto* label = new PlainLabel(qt_text(item.text));
            label->setWordWrap(true);
            if (item.small) set_font(*label, 11, false);
            return label;
        }
        case PreferenceItemKind::field: {
            auto field = make_text_field(make_ui_palette(editor.settings.editor.theme), item.width);
            QLineEdit* shown = field.release();
            shown->setObjectName(qt_text(item.draft));
            shown->setPlaceholderText(qt_text(item.text));
            // The pointer is kept and dereferenced by the lambdas below without a check, so
            // item.draft must name an existing draft and that string must stay where it is.
            std::string* draft = find_draft(engine.drafts(), item.draft);
            // Typing reaches the draft and whatever follows it (a preview); the field keeps its text.
            QObject::connect(shown, &QLineEdit::textEdited, shown, [draft, &drafts_revision](const QString& text) {
                *draft = text.toStdString();
                // The bump also reruns this field's own effect below, which then finds equal texts
                // and does nothing.
                drafts_revision.update([](std::uint64_t& n) { ++n; });
            });
            bind_effect(*shown, [shown, draft, &drafts_revision] {
                (void)drafts_revision.get();
                // setText moves the cursor to the end and clears the undo history, so it runs only
                // on a real difference. Typing "ab" makes the draft "ab" and the field is left
                // alone; a reload that changes the draft to "x" does replace the text. setText
                // does not emit textEdited, so nothing is written back.
                if (shown->text().toStdString() != *draft) shown->setText(qt_text(*draft));
            });
            return shown;
        }
        case PreferenceItemKind::live_text: {
            auto* label = new PlainLabel;
            label->setWordWrap(true);
            if (item.small) set_font(*label, 12, false);
            bind_text(*label, [&engine, &item, &drafts_revision] {
                (void)drafts_revision.get();
                return qt_text(item.live(engine));
            });
            return label;
        }
        case PreferenceItemKind::message: {
            auto* label = new PlainLabel;
            // Of the labels built here only this kind gets an object name, and the bar view relies
            // on that to recognise the message line.
            label->setObjectName(qt_text(item.draft));
            label->setWordWrap(true);
            set_font(*label, 12, false);
            // The message is itself a draft string, so a handler reports its outcome by writing
            // that draft, and the drafts revision brings it on screen.
            std::string* draft = find_draft(engine.drafts(), item.draft);
            bind_text(*label, [draft, &drafts_revision] {
                (void)drafts_revision.get();
                return qt_text(*draft);
            });
            return label;
        }
    }
    // Reached only by a kind that no case handles; an empty widget keeps the result non-null for
    // the callers, which add it to a layout unchecked.
    return new QWidget;
}

QWidget* build_row(EditorAccess editor, PreferenceEngine& engine, const PreferenceRow& row,
                   Signal<std::uint64_t>& drafts_revision) {
    // A text alone on its row wraps within the page's width; beside buttons it stays one line.
    std::vector<const PreferenceItem*> shown_items;
    // Items whose ports are not available are dropped before the row is laid out, so the layout
    // choice below counts only what will be seen. A note beside a button that is not offered is
    // treated as a text alone on its row.
    for (const auto& item : row.items)
        if (is_offered(item, engine.ports())) shown_items.push_back(&item);
    if (shown_items.size() == 1 && shown_items.front()->kind != PreferenceItemKind::field &&
        !is_control(*shown_items.front())) {
        // The label is returned without a holder, so it can take the full width for wrapping, and
        // callers can still recognise it as a QLabel.
        return build_item(editor, engine, *shown_items.front(), drafts_revision);
    }
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // A centred row gets a stretch on both sides; other rows get only the trailing one, which
    // keeps their items at the left. A row with no offered item becomes a holder with nothing but
    // stretch.
    if (row.layout == RowLayout::centred) layout->addStretch(1);
    for (const PreferenceItem* item : shown_items) {
        QWidget* shown = build_item(editor, engine, *item, drafts_revision);
        if (auto* label = qobject_cast<QLabel*>(shown)) label->setWordWrap(false);
        layout->addWidget(shown);
    }
    layout->addStretch(1);
    return holder;
}

void add_groups(EditorAccess editor, PreferenceEngine& engine, const PreferencePage& page,
                Signal<std::uint64_t>& drafts_revision, QVBoxLayout& layout) {
    // A group without a title goes in bare, with no settings box around its rows.
    for (const auto& group : page.groups) {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (const auto& row : group.rows) column->addWidget(build_row(editor, engine, row, drafts_revision));
        if (group.title.empty()) {
            layout.addWidget(rows);
        } else {
            layout.addWidget(make_settings_group(qt_text(group.title), rows).release());
        }
    }
}

}  // namespace

QWidget* build_preference_page_view(AppState& state, PreferenceEngine& engine, const PreferencePage& page,
                                    Signal<std::uint64_t>& drafts_revision, QWidget* parent) {
    auto* container = new QWidget(parent);
    container->setObjectName(QStringLiteral("preferences_page_%1").arg(page.index));
    auto* layout = new QVBoxLayout(container);
    auto* title = new PlainLabel(qt_text(page.title));
    set_font(*title, 20, true);
    layout->addWidget(title);
    add_groups(state, engine, page, drafts_revision, *layout);
    layout->addStretch(1);
    // The index is copied so that the style binding does not depend on the page reference.
    const std::uint8_t index = page.index;
    // Pages exist side by side and differ only in this style. Reading the shared page signal
    // reruns it on each switch, so changing page rebuilds no widgets and loses no drafts.
    bind_style(*container, [&state, index] {
        return style_preferences_page(index, page_index(settings_dialog_cells(state).preferences_page.get()));
    });
    return container;
}

QWidget* build_preference_bar_view(EditorAccess editor, PreferenceEngine& engine, const PreferencePage& band,
                                   Signal<std::uint64_t>& drafts_revision, int body_gap, QWidget* close) {
    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new PlainLabel(qt_text(band.title));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    // at() throws for a band whose table has no first group or row, so each band needs a header
    // row, even one without items. These items are built directly, without the is_offered filter
    // that build_row applies.
    for (const auto& item : band.groups.at(0).rows.at(0).items) {
        QWidget* shown = build_item(editor, engine, item, drafts_revision);
        if (auto* label = qobject_cast<QLabel*>(shown)) label->setWordWrap(false);
        header->addWidget(shown);
    }
    header->addWidget(close);
    // The stretch follows the close button, which therefore sits right after the header items and
    // not at the far edge.
    header->addStretch(1);
    // Adding the layout to the column is also what gives the header's widgets, close included,
    // their parent.
    column->addLayout(header);
    // Every group after the header is a line; its rows stand side by side, a `below` row under
    // the one before it.
    for (std::size_t line_index = 1; line_index < band.groups.size(); ++line_index) {
        auto* line = new QHBoxLayout();
        line->setSpacing(body_gap);
        QVBoxLayout* cell = nullptr;
        for (const auto& row : band.groups[line_index].rows) {
            QWidget* shown = build_row(editor, engine, row, drafts_revision);
            // The cast succeeds only for a label that build_row returned without a holder, so the
            // message has to be alone on its row to keep its height.
            if (auto* label = qobject_cast<QLabel*>(shown); label && !label->objectName().isEmpty())
                label->setMinimumHeight(18);  // the message line keeps its height while empty
            // Rows A, B marked below and C give two cells, A over B and then C beside them. The
            // null check opens a cell for the first row of a line even when that row is marked
            // below.
            if (row.layout != RowLayout::below || cell == nullptr) {
                cell = new QVBoxLayout();
                cell->setSpacing(2);
                line->addLayout(cell);
            }
            cell->addWidget(shown);
        }
        line->addStretch(1);
        column->addLayout(line);
    }
    return container;
}

}  // namespace quillmark::app
