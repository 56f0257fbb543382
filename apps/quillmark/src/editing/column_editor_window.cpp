/*
 * Keeps the form of the column editor in the edit command state and builds a tool window over it.
 * The widgets write each change straight into that state, and an effect turns the state back into
 * the message line and the target count. Apply reads only the state, plans one edit from a
 * snapshot of the text and the current selection, and hands the result to the shared edit path.
 * Because no value lives in the window alone, Apply also works with no window open, and a reopened
 * window shows the last entries. A rectangle record, if it still fits the selection, supplies the
 * column the plan works with.
 */
#include "editing/column_editor_window.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "commands/key_press.hpp"
#include "editing/text_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/reactive/effect.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/tool_window.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The order here is the order of the buttons in the row. refresh_choices pairs format_buttons_[i]
// with entry i, so the buttons must be made by walking this same array.
constexpr std::array<std::pair<const char*, ColumnNumberFormat>, 5> format_choices = {{
    {"Decimal", ColumnNumberFormat::decimal},
    {"Hex a-f", ColumnNumberFormat::hex_lower},
    {"Hex A-F", ColumnNumberFormat::hex_upper},
    {"Octal", ColumnNumberFormat::octal},
    {"Binary", ColumnNumberFormat::binary},
}};
// Paired by index with leading_buttons_, in the same way as the formats above.
constexpr std::array<std::pair<const char*, ColumnLeading>, 3> leading_choices = {{
    {"None", ColumnLeading::none},
    {"Zeros", ColumnLeading::zeros},
    {"Spaces", ColumnLeading::spaces},
}};

// Returns a reference into the edit command state, not a copy. The fields of the window hold on to
// references taken from it, so the state has to outlive the window.
ColumnEditorValues& values(EditingAccess editing) { return editing.commands().column_editor; }

QString choice_label(bool chosen, const char* label) {
    return QString::fromStdString(active_toggle_label(label, chosen));
}

// The window's content: rows of the layout, with the labels that follow the state.
class ColumnEditorView final : public QWidget {
public:
    // Builds the rows from top to bottom. The mode buttons are made before the fields that
    // choose_mode focuses, which works because their handlers run only on a later click, when
    // every pointer is set. The labels of the choice buttons stay unset until refresh_choices runs
    // near the end.
    ColumnEditorView(EditingAccess editing, QWidget& window) : QWidget(&window), editing_(editing), window_(window) {
        setObjectName(QStringLiteral("column_editor_view"));
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(QStringLiteral("Column / Multi-Selection Editor"), this);
        QFont heading_font = heading->font();
        heading_font.setBold(true);
        heading_font.setPixelSize(20);
        heading->setFont(heading_font);
        layout->addWidget(heading);
        layout->addWidget(
            new QLabel(QStringLiteral("Insert text or generated numbers at every active caret or selection."), this));

        auto* modes = new QHBoxLayout;
        text_mode_ = choice(modes, [this] { choose_mode(false); });
        text_mode_->setObjectName(QStringLiteral("column_editor_text_mode"));
        number_mode_ = choice(modes, [this] { choose_mode(true); });
        number_mode_->setObjectName(QStringLiteral("column_editor_number_mode"));
        modes->addStretch(1);
        layout->addLayout(modes);

        layout->addWidget(section(QStringLiteral("Text")));
        layout->addWidget(
            new QLabel(QStringLiteral("Concrete selections are replaced; carets receive an insertion."), this));
        // The state's string goes in by reference: it fills the field now and receives every later
        // edit.
        text_ = field(QStringLiteral("column_editor_text"), QStringLiteral("Text to insert or replace"), 536,
                      values(editing_).text);
        layout->addWidget(text_);

        layout->addWidget(section(QStringLiteral("Number sequence")));
        auto* formats = new QHBoxLayout;
        formats->addWidget(new QLabel(QStringLiteral("Format"), this));
        // The handler captures the format by value, as the loop variable is gone by the time of a
        // click. Storing it does not touch the label; the wrapper made by choice() refreshes all
        // labels afterwards.
        for (const auto& [label, format] : format_choices) {
            format_buttons_.push_back(choice(formats, [this, format] { values(editing_).format = format; }));
        }
        formats->addStretch(1);
        layout->addLayout(formats);
        // The "0" here and the "1" of the next two rows are placeholders, shown while the field is
        // empty. They are not written into the state, so an emptied field reaches the parser as an
        // empty string.
        initial_ = number_row(layout, QStringLiteral("Initial number"), QStringLiteral("column_editor_initial"),
                              QStringLiteral("0"), values(editing_).initial);
        increase_ = number_row(layout, QStringLiteral("Increase by"), QStringLiteral("column_editor_increase"),
                               QStringLiteral("1"), values(editing_).increase);
        repeat_ = number_row(layout, QStringLiteral("Repeat"), QStringLiteral("column_editor_repeat"),
                             QStringLiteral("1"), values(editing_).repeat);
        auto* leading = new QHBoxLayout;
        leading->addWidget(new QLabel(QStringLiteral("Leading"), this));
        for (const auto& [label, value] : leading_choices) {
            leading_buttons_.push_back(choice(leading, [this, value] { values(editing_).leading = value; }));
        }
        leading->addStretch(1);
        layout->addLayout(leading);

        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("column_editor_message"));
        message_->setWordWrap(true);
        layout->addWidget(message_);
        targets_ = new QLabel(this);
        targets_->setObjectName(QStringLiteral("column_editor_targets"));
        layout->addWidget(targets_);
        layout->addStretch(1);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* apply = new QPushButton(QStringLiteral("Apply"), this);
        apply->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        buttons->addWidget(apply);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // Apply does not close the window by itself here. apply_column_editor closes it on success
        // and leaves it open with a message when the edit is refused.
        connect(apply, &QPushButton::clicked, this, [this] { apply_column_editor(editing_); });
        connect(cancel, &QPushButton::clicked, &window_, &QWidget::close);
        // Escape closes the window wherever its focus is, not only from the fields.
        close_on_escape(window_);

        // Runs after all choice buttons exist, since it indexes both button lists over the full
        // length of their arrays.
        refresh_choices();
        // The message line and the target count follow the state while the window is open.
        follow_ = Effect([this] {
            (void)editing_.editor.documents.cells.editor_state_trigger.get();
            (void)editing_.editor.documents.cells.caret_revision.get();  // carets added or removed while it is open
            (void)editing_.editor.documents.cells.active_document.get();
            refresh_lines();
        });
    }

protected:
    // Enter applies and Escape closes, from any of the four fields.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type test comes before the cast below: only a key press may be read as a QKeyEvent.
        if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Keypad Enter arrives with KeypadModifier, so that one is let through. Any other
        // modifier, as in Shift+Enter, leaves the key to the field.
        if (key.modifiers() != Qt::NoModifier && key.modifiers() != Qt::KeypadModifier) return false;
        // Returning true keeps the key from the field, so one press of Enter is handled here once
        // and goes no further.
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            apply_column_editor(editing_);
            return true;
        }
        if (key.key() == Qt::Key_Escape) {
            window_.close();
            return true;
        }
        return false;
    }

private:
    QLabel* section(const QString& title) {
        auto* label = new QLabel(title, this);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    }

    // A mode button says what the mode does and hands the keyboard to that mode's field.
    void choose_mode(bool numbers) {
        // Both modes keep their entries: switching only flips the flag that Apply reads, so text
        // typed earlier is still there after a detour through the numbers. Setting the message
        // also re-runs the effect, as refresh_lines reads it.
        ColumnEditorValues& v = values(editing_);
        v.number_mode = numbers;
        v.message.set(numbers ? "Numbers follow active selection order."
                              : "Text replaces selections and inserts at carets.");
        (numbers ? initial_ : text_)->setFocus(Qt::OtherFocusReason);
    }

    // Wraps the store action so that the state is changed first and the labels are redrawn from it
    // second. All labels are refreshed, since choosing one option also has to unmark its
    // neighbour. The button gets its text later, from refresh_choices.
    QPushButton* choice(QHBoxLayout* row, std::function<void()> store) {
        QPushButton* button = make_choice_button(*this, [this, store = std::move(store)] {
            store();
            refresh_choices();
        });
        row->addWidget(button);
        return button;
    }

    // Ties a line edit to one string of the state. The handler keeps a reference to that string,
    // so callers must pass a member that lives longer than the widget, never a local.
    QLineEdit* field(const QString& name, const QString& placeholder, int width, std::string& value) {
        auto* edit = new QLineEdit(QString::fromStdString(value), this);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        edit->setFixedWidth(width);
        // Routes the key presses of the field through eventFilter, which handles Enter and Escape.
        edit->installEventFilter(this);
        // textEdited fires for the user's changes only, not for setText, so filling a field from
        // code would not write back into the state.
        connect(edit, &QLineEdit::textEdited, this, [&value](const QString& text) { value = text.toStdString(); });
        return edit;
    }

    QLineEdit* number_row(QVBoxLayout* layout, const QString& label, const QString& name, const QString& placeholder,
                          std::string& value) {
        auto* row = new QHBoxLayout;
        auto* caption = new QLabel(label, this);
        caption->setFixedWidth(120);
        row->addWidget(caption);
        QLineEdit* edit = field(name, placeholder, 180, value);
        row->addWidget(edit);
        row->addStretch(1);
        layout->addLayout(row);
        return edit;
    }

    // Derives every label from the state rather than from the button that was clicked, so exactly
    // the stored mode, format and leading are marked.
    void refresh_choices() {
        const ColumnEditorValues& v = values(editing_);
        // The two mode buttons take the wider choice mark; the option rows the toggle mark.
        text_mode_->setText(QString::fromStdString(marked_choice_label("Text to insert", !v.number_mode)));
        number_mode_->setText(QString::fromStdString(marked_choice_label("Number to insert", v.number_mode)));
        for (std::size_t i = 0; i < format_choices.size(); ++i) {
            format_buttons_[i]->setText(choice_label(v.format == format_choices[i].second, format_choices[i].first));
        }
        for (std::size_t i = 0; i < leading_choices.size(); ++i) {
            leading_buttons_[i]->setText(
                choice_label(v.leading == leading_choices[i].second, leading_choices[i].first));
        }
    }

    // Runs inside the effect, so the message read here makes a later message.set refresh the line
    // as well. The target count is asked from the view each time and is 0 when there is no active
    // editor.
    void refresh_lines() {
        message_->setText(QString::fromStdString(values(editing_).message.get()));
        const auto active = active_editor(editing_.editor);
        const std::size_t count =
            active && active->view ? static_cast<std::size_t>(active->view->SendScintilla(Sci::SCI_GETSELECTIONS)) : 0;
        QString line;
        // The column is counted from zero inside and from one on screen: a left column of 4 is
        // shown as "rectangle column 5".
        if (const auto column = active_multi_selection_info(editing_.editor, editing_.commands())) {
            line = QStringLiteral("%1 targets • rectangle column %2 • virtual space").arg(count).arg(*column + 1);
        } else {
            line = QStringLiteral("%1 target%2").arg(count).arg(count == 1 ? "" : "s");
        }
        targets_->setText(line);
    }

    EditingAccess editing_;
    QWidget& window_;
    QPushButton* text_mode_ = nullptr;
    QPushButton* number_mode_ = nullptr;
    std::vector<QPushButton*> format_buttons_;
    std::vector<QPushButton*> leading_buttons_;
    QLineEdit* text_ = nullptr;
    QLineEdit* initial_ = nullptr;
    QLineEdit* increase_ = nullptr;
    QLineEdit* repeat_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* targets_ = nullptr;
    // Declared last and so destroyed first: the effect is gone before the other members and before
    // the base class deletes the child labels it writes to.
    Effect follow_;
};

// Every message of Apply goes to the status bar and to the window's message line.
void set_status_and_message(ColumnEditorValues& form, AppSignals& cells, const std::string& text) {
    form.message.set(text);
    set_status_text(cells, text);
}

}  // namespace

// Overtype mode yields none before the record is even looked at. Otherwise the record is checked
// against the active document's id, the current editor state value and the live selection, so a
// record made for another document or an earlier selection does not supply a column.
std::optional<std::uint64_t> active_multi_selection_info(DocumentAccess documents, const EditCommandState& commands) {
    const auto active = active_editor(documents);
    if (!active || active->view == nullptr || active->view->SendScintilla(Sci::SCI_GETOVERTYPE) != 0) {
        return std::nullopt;
    }
    // The trigger is read with peek, as this is a plain query that also runs outside effects. The
    // window's effect reads the same signal with get on its own account.
    const auto record =
        valid_rectangular_selection(commands.rectangular_selection, documents.store.active_id(),
                                    documents.cells.editor_state_trigger.peek(), editor_selection(*active->view));
    if (!record) return std::nullopt;
    return record->left_column;
}

// The opening message is chosen only when no window exists yet. With a window already open, its
// current message, perhaps an error from Apply, stays, and the missing editor is not reported
// either.
void open_column_editor(AppState& state) {
    WindowSignal& cell = state.cells().column_editor_window;
    if (cell.peek().data() == nullptr) {
        if (!active_editor(state)) {
            set_status_text(state, "No active editor");
            return;
        }
        const auto column = active_multi_selection_info(state, edit_command_state(state));
        values(state).message.set(column
                                      ? "Rectangle starts at column " + std::to_string(*column + 1) +
                                            "; shorter lines will be padded with spaces."
                                      : "Text replaces each selection; numbers follow selection order. Alt+C reopens.");
    }
    open_tool_window(state, &cell, ToolWindow::column_editor, [&state](QWidget& window) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window passed to the layout becomes the parent of the view, which ties the view's
        // life, and that of its effect, to the window.
        layout->addWidget(new ColumnEditorView(state, window));
    });
}

// Every refusal returns before the text is touched and leaves the window and its entries as they
// are. Only a complete plan is applied, and the cleanup after it runs in that case alone.
void apply_column_editor(EditingAccess editing) {
    const EditorAccess editor = editing.editor;
    AppSignals& cells = editor.documents.cells;
    const auto active = selection_edit_target(editor, "Column Editor requires insert mode");
    if (!active) {
        // A read-only document gives the focus back to its editor, as every refused edit does.
        if (writable_editor_refusal(editor) && editor.documents.store.active_id()) refocus_active_editor(editor);
        set_status_and_message(values(editing), cells, active.error());
        return;
    }
    const ColumnEditorValues& v = values(editing);
    ColumnContent content = ColumnTextContent{v.text};
    // Text mode takes the string as it is, even when the number fields hold something unreadable.
    // Number mode parses the three fields together; format and leading come from the buttons and
    // are added after the parse.
    if (v.number_mode) {
        auto numbers = parse_column_number_fields(v.initial, v.increase, v.repeat);
        if (!numbers) return set_status_and_message(values(editing), cells, numbers.error());
        numbers->format = v.format;
        numbers->leading = v.leading;
        content = *numbers;
    }
    // Asked before the edit, while the record still matches the selection. The edit changes the
    // text, and the record is dropped further down.
    const auto column = active_multi_selection_info(editor, editing.commands());
    // The plan is worked out against this rope and the selection read next to it, so the offsets
    // in the outcome belong to one and the same state of the document. Nothing may edit the buffer
    // between here and apply_edit_outcome.
    const Rope snapshot = active->buffer->rope();
    const auto outcome =
        plan_column_edit(TextSource(snapshot), editor_selection(*active->view), content,
                         column ? std::optional<std::size_t>(static_cast<std::size_t>(*column)) : std::nullopt);
    if (!outcome) return set_status_and_message(values(editing), cells, outcome.error());
    apply_edit_outcome(editor, *active, *outcome);
    values(editing).message.set({});
    // The record described the selection before the edit. Dropping it keeps a second Apply from
    // padding to a rectangle that is no longer there.
    editing.commands().rectangular_selection.reset();
    editor.ports.recovery.snapshot_due(SnapshotDue::after_interval);
    set_status_text(cells, outcome->status);
    // Without a window, as when Apply is called directly, nothing closes, so the focus is given
    // back to the editor explicitly.
    if (QWidget* window = cells.column_editor_window.peek().data()) {
        window->close();
    } else {
        refocus_active_editor(editor);
    }
}

}  // namespace quillmark::app
