/*
 * Runs a small dialog that moves the caret to a typed line or byte offset. Mode, typed text and
 * message live in cells: handlers write them, and two effects turn them into button labels, field
 * text, hint and figures. Enter in the input and the Go button both end in the same function,
 * which reads the cells, not the widgets, checks the target and either reports an error and leaves
 * the dialog open, or moves the caret and closes it. Opening starts with cleared cells only when
 * no window exists yet.
 */
#include "panels/go_to_window.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/panels/go_to.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Uses peek because it serves an action, not an effect; the effects below read the same cell with
// get so that a mode change runs them again.
GoToMode mode_of(const AppSignals& cells) { return cells.go_to_offset_mode.peek() ? GoToMode::offset : GoToMode::line; }

// The text goes to the dialog's message line as well as the status bar. An empty text would bring
// back the mode's hint in the dialog.
void report(AppSignals& cells, const std::string& text) {
    cells.go_to_message.set(text);
    set_status_text(cells, text);
}

// The caret is the end of the editor's last selection region.
std::size_t caret_of(EditorView& view) {
    // Regions count from 0, so three selections read the caret of region 2. The max keeps the
    // index at 0 if the count were ever 0.
    const long count = view.SendScintilla(Sci::SCI_GETSELECTIONS);
    // The component's position is turned into an offset in the document's text, which is what
    // `go_to_figures` receives; `component_position` is used for the way back.
    return view.text_offset(view.SendScintilla(Sci::SCI_GETSELECTIONNCARET, std::max(0l, count - 1)));
}

// Enter applies, Escape closes; both go no further. Focus on the window goes to the input.
class InputKeys final : public QObject {
public:
    // The filter is a child of the input and so is destroyed with it, while the window and input
    // are held as plain references.
    InputKeys(EditorAccess editor, QWidget& window, QLineEdit& input)
        : QObject(&input), editor_(editor), window_(window), input_(input) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returns false so the window still handles its own activation.
        if (watched == &window_ && event->type() == QEvent::WindowActivate) {
            input_.setFocus();
            return false;
        }
        // Qt sends ShortcutOverride before a key that may be a shortcut. Accepting it makes the
        // key arrive here as a normal KeyPress instead of triggering a shortcut bound to Enter or
        // Escape elsewhere.
        if (watched != &input_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which is masked out so it works like Return.
        // Combinations such as Ctrl+Enter pass through untouched.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter && key->key() != Qt::Key_Escape) return false;
        event->accept();
        // Acts on the KeyPress alone; acting on the ShortcutOverride too would run the jump twice
        // for one key.
        if (event->type() == QEvent::KeyPress) {
            if (enter) {
                go_to_line_or_offset(editor_);
            } else {
                window_.close();
            }
        }
        return true;
    }

private:
    EditorAccess editor_;
    QWidget& window_;
    QLineEdit& input_;
};

// A mode button in the text-button outline, lit while its mode is the current one.
void bind_mode_button(EditorAccess editor, QPushButton& button, bool offset_mode) {
    bind_style(button, [editor, offset_mode] {
        AppSignals& c = editor.documents.cells;
        (void)c.settings_revision.get();
        const UiPalette palette = make_ui_palette(editor.settings.editor.theme);
        // Each button passes its own mode and the current one: the Line button passes false and is
        // lit while the cell is false.
        return toggle_button_style(style_text_button(), palette, offset_mode, c.go_to_offset_mode.get());
    });
}

void build_go_to_dialog(PanelAccess panels, QWidget& window) {
    const EditorAccess editor = panels.editor;
    AppSignals& cells = panels.window.cells;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(report_label(window, QStringLiteral("Go To"), 20, Bold::yes));
    auto* subtitle =
        report_label(window, QStringLiteral("Jump directly to a line or normalized UTF-8 byte offset."), 11);
    subtitle->setEnabled(false);
    column->addWidget(subtitle);

    auto* modes = new QHBoxLayout;
    auto* line_button = new QPushButton(&window);
    line_button->setObjectName(QStringLiteral("go_to_line_mode"));
    auto* offset_button = new QPushButton(&window);
    offset_button->setObjectName(QStringLiteral("go_to_offset_mode"));
    for (QPushButton* button : {line_button, offset_button}) {
        // In a QDialog an auto-default button can be pressed by Enter; turning this off keeps
        // Enter from switching the mode.
        button->setAutoDefault(false);
        modes->addWidget(button);
    }
    bind_mode_button(editor, *line_button, false);
    bind_mode_button(editor, *offset_button, true);
    modes->addStretch(1);
    column->addLayout(modes);

    auto* rows = new QVBoxLayout;
    // Captures locals by reference, so it may only be used while this function runs. Caption and
    // value widths are fixed, 178 + 222 = 400, which lines the three rows up.
    const auto add_row = [&](const QString& caption, QWidget* value) {
        auto* row = new QHBoxLayout;
        auto* label = report_label(window, caption, 12);
        label->setFixedWidth(178);
        value->setFixedWidth(222);
        row->addWidget(label);
        row->addWidget(value);
        row->addStretch(1);
        rows->addLayout(row);
    };
    auto* here = report_label(window, {}, 12, Bold::yes);
    here->setObjectName(QStringLiteral("go_to_here"));
    auto* input = new QLineEdit(&window);
    input->setObjectName(QStringLiteral("go_to_input"));
    input->setPlaceholderText(QStringLiteral("Line or offset"));
    auto* limit = report_label(window, {}, 12, Bold::yes);
    limit->setObjectName(QStringLiteral("go_to_limit"));
    add_row(QStringLiteral("You are here"), here);
    add_row(QStringLiteral("You want to go to"), input);
    add_row(QStringLiteral("You can't go further than"), limit);
    column->addLayout(rows);

    auto* message = report_label(window, {}, 12);
    message->setObjectName(QStringLiteral("go_to_message"));
    message->setMinimumHeight(31);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* caption = report_label(window, {}, 11);
    caption->setObjectName(QStringLiteral("go_to_mode_caption"));
    footer->addWidget(caption, 1);
    QPushButton* go = accent_button(panels.settings, window, QStringLiteral("Go"), 92);
    go->setObjectName(QStringLiteral("go_to_go"));
    go->setFixedWidth(92);
    auto* nowhere = new QPushButton(QStringLiteral("I'm going nowhere"), &window);
    nowhere->setObjectName(QStringLiteral("go_to_cancel"));
    nowhere->setAutoDefault(false);
    nowhere->setFixedWidth(142);
    footer->addWidget(go);
    footer->addWidget(nowhere);
    column->addLayout(footer);

    const auto choose_mode = [&cells, input](bool offset) {
        // The three cells change as one step, so the text effect need not see the new mode
        // together with a number typed for the old one.
        batch([&] {
            cells.go_to_offset_mode.set(offset);
            cells.go_to_input.set({});
            cells.go_to_message.set({});
        });
        input->setFocus();
    };
    QObject::connect(line_button, &QPushButton::clicked, &window, [choose_mode] { choose_mode(false); });
    QObject::connect(offset_button, &QPushButton::clicked, &window, [choose_mode] { choose_mode(true); });
    // textEdited fires for the user's edits only, so the setText in the effect below does not
    // write back into the cell.
    QObject::connect(input, &QLineEdit::textEdited, &window,
                     [&cells](const QString& text) { cells.go_to_input.set(text.toStdString()); });
    QObject::connect(go, &QPushButton::clicked, &window, [editor] { go_to_line_or_offset(editor); });
    QObject::connect(nowhere, &QPushButton::clicked, &window, [&window] { window.close(); });
    auto* keys = new InputKeys(editor, window, *input);
    input->installEventFilter(keys);
    // The same object watches both widgets: the input for keys, the window for activation.
    window.installEventFilter(keys);

    bind_effect(window, [&c = cells, line_button, offset_button, input, message, caption] {
        const bool offset = c.go_to_offset_mode.get();
        const GoToMode mode = offset ? GoToMode::offset : GoToMode::line;
        line_button->setText(offset ? QStringLiteral("Line") : QStringLiteral("\u25cf  Line"));
        offset_button->setText(offset ? QStringLiteral("\u25cf  Offset") : QStringLiteral("Offset"));
        const QString typed = QString::fromStdString(c.go_to_input.get());
        // An equal text is left alone, because setText would move the cursor to the end while the
        // user types in the middle.
        if (input->text() != typed) input->setText(typed);
        const std::string& error = c.go_to_message.get();
        // An error takes the place of the hint until the message cell is cleared, by a mode
        // change, a successful jump or a fresh opening.
        message->setText(qt_text(error.empty() ? go_to_hint(mode) : std::string_view(error)));
        caption->setText(qt_text(go_to_mode_caption(mode)));
    });
    bind_effect(window, [editor, here, limit] {
        AppSignals& c = editor.documents.cells;
        (void)c.active_document.get();
        (void)c.editor_revision.get();
        (void)c.caret_revision.get();
        (void)c.split_layout.get();
        // The figures follow the mode as well as the caret, so the mode is read with get here,
        // next to the revisions read only to run this effect again.
        const GoToMode mode = c.go_to_offset_mode.get() ? GoToMode::offset : GoToMode::line;
        const auto active = active_editor(editor);
        // Without an active editor a null rope and caret 0 are passed, so the labels are still
        // filled.
        const GoToFigures figures = active ? go_to_figures(&active->buffer->rope(), caret_of(*active->view), mode)
                                           : go_to_figures(nullptr, 0, mode);
        here->setText(QString::fromStdString(figures.here));
        limit->setText(QString::fromStdString(figures.limit));
    });
    input->setFocus();
}

}  // namespace

void open_go_to_dialog(PanelAccess panels) {
    AppSignals& cells = panels.window.cells;
    // Only a first opening needs an active editor and resets the cells. With the window already
    // there this block is skipped, so text typed so far stays.
    if (cells.go_to_window.peek().isNull()) {
        if (!active_editor(panels.editor)) {
            set_status_text(cells, "No active editor");
            return;
        }
        batch([&] {
            cells.go_to_input.set({});
            cells.go_to_message.set({});
            cells.go_to_dialog_open.set(true);
        });
    }
    ToolWindowOptions options;
    // Runs on the window's close, so the flag is also cleared when the user leaves by Escape or
    // the cancel button.
    options.on_close = [&cells] { cells.go_to_dialog_open.set(false); };
    open_tool_window(
        panels, &cells.go_to_window, ToolWindow::go_to,
        [panels](QWidget& window) { build_go_to_dialog(panels, window); }, std::move(options));
}

// Works with or without the dialog, since its input comes from the cells. Everything that can fail
// is checked before the caret is touched.
void go_to_line_or_offset(EditorAccess access) {
    AppSignals& cells = access.documents.cells;
    const auto editor = active_editor(access);
    if (!editor) {
        report(cells, "No active editor");
        return;
    }
    const auto target = go_to_target(editor->buffer->rope(), mode_of(cells), cells.go_to_input.peek());
    // The dialog stays open with the typed text, so the user can correct it.
    if (!target) {
        report(cells, target.error());
        return;
    }
    // One caret at the target; every other caret and selection goes.
    editor->view->SendScintilla(Sci::SCI_SETEMPTYSELECTION,
                                static_cast<unsigned long>(editor->view->component_position(target->offset)));
    // The caret was moved by code, so the revision is raised here for effects that read it, such
    // as the one filling the "You are here" figure.
    cells.caret_revision.update([](std::uint64_t& revision) { ++revision; });
    batch([&] {
        cells.go_to_dialog_open.set(false);
        cells.go_to_message.set({});
    });
    // The component's own line: a line shown in pieces starts further down.
    const long line = editor->view->SendScintilla(
        Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(editor->view->component_position(target->offset)));
    run_on_active_editor(access, [line](EditorView& view) {
        // Folds hiding the line must open first; scrolling to a caret on a hidden line would not
        // bring it into view.
        view.SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(line));
        view.SendScintilla(Sci::SCI_SCROLLCARET);
    });
    set_status_text(cells, go_to_status_text(*target));
    // With a dialog, closing it ends the action; only without one is the focus given to the editor
    // directly.
    if (QWidget* window = cells.go_to_window.peek().data()) {
        window->close();
    } else {
        refocus_active_editor(access);
    }
}

}  // namespace quillmark::app
