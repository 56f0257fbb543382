/*
 * Builds the three macro dialogs, for saving the recording, running a macro repeatedly and
 * managing the saved ones, and starts the repeated runs. Each opener first raises its window if
 * one is already open, then refuses with a status text when there is nothing to work on, and
 * otherwise hands a build function to open_tool_window. The builders lay out widgets owned by the
 * window and connect buttons whose handlers read the recorder, the session and the settings at the
 * click. Changes to saved macros go through settings_writer; their errors stay in the dialog's
 * message box, while successes also reach the status text. Those handlers hold references to the
 * AppState and the MacroSession, so both must outlive the windows.
 */
#include "macros/macro_dialogs.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "files/file_commands.hpp"
#include "macros/macro_commands.hpp"
#include "quillmark/tools/saved_entries.hpp"
#include "quillmark/ui/dialog_form_styles.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

// Returns the label so that a caller can adjust it further, as the headers do to dim their
// captions. The size is in pixels, not points.
PlainLabel* add_text(QVBoxLayout& column, QWidget& parent, const QString& text, int pixels, bool bold = false) {
    auto* label = new PlainLabel(text, &parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    column.addWidget(label);
    return label;
}

// The caption is dimmed by disabling its label, so it takes the disabled text colour of the
// current look instead of a fixed one.
void add_header(QVBoxLayout& column, QWidget& parent, const QString& title, const QString& caption) {
    add_text(column, parent, title, 20, true);
    PlainLabel* shown = add_text(column, parent, caption, 11);
    shown->setEnabled(false);
    shown->setWordWrap(true);  // the dialogs are narrower than the longer captions
}

// Meant to be called from inside a bind_style function: reading the revision with get() there ties
// the style to settings changes, so a new theme restyles open dialogs. The value itself is not
// needed, hence the cast to void; dropping the read would leave the old colours in place.
UiPalette macro_palette(MacroAccess macros) {
    (void)macros.cells.settings_revision.get();
    return make_ui_palette(macros.settings.cell.settings.editor.theme);
}

// A group of the dialog's fields on the surface, in the look `look` gives for the current theme;
// returns the group's column.
QVBoxLayout* add_group(MacroAccess macros, QVBoxLayout& column, QWidget& parent, const char* name,
                       Style (*look)(const UiPalette&)) {
    // The layout is constructed on the group, which makes the group its parentWidget(). The
    // builders rely on that to get from the returned column back to the widget that must own the
    // fields.
    auto* group = new QWidget(&parent);
    group->setObjectName(QString::fromLatin1(name));
    auto* inner = new QVBoxLayout(group);
    // The access is captured by copy because the style function can run again long after this call
    // has returned; the references inside it must still be valid then.
    bind_style(*group, [macros, look] { return look(macro_palette(macros)); });
    column.addWidget(group);
    return inner;
}

// The object name is set before the style is bound, and it lets two dialogs reuse a name such as
// macro_shortcut, since each field lives under its own window.
QLineEdit* add_field(MacroAccess macros, QVBoxLayout& column, QWidget& parent, const QString& name,
                     const QString& placeholder) {
    auto* field = new QLineEdit(&parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    bind_style(*field, [macros] { return style_input_box(macro_palette(macros)); });
    column.addWidget(field);
    return field;
}

// Filling an empty combo box makes its first item current, so the order of the names decides the
// preselected macro. The style takes no palette, so it is applied once rather than bound to the
// settings.
QComboBox* add_macro_choice(QVBoxLayout& column, QWidget& parent, const std::vector<std::string>& names) {
    auto* macro = new QComboBox(&parent);
    macro->setObjectName(QStringLiteral("macro_choice"));
    for (const std::string& name : names) macro->addItem(QString::fromStdString(name));
    apply_style(*macro, style_macro_choice_box());
    column.addWidget(macro);
    return macro;
}

// The message box: the message, or the hint while there is none.
class MessageBox final : public PlainLabel {
public:
    // Starts with an empty message, which puts the hint on show. The minimum height keeps the box
    // from collapsing around a short text.
    MessageBox(QString hint, QWidget* parent) : PlainLabel(QString(), parent), hint_(std::move(hint)) {
        setObjectName(QStringLiteral("dialog_message"));
        setFrameShape(QFrame::StyledPanel);
        setMinimumHeight(32);
        show_message({});
    }
    void show_message(const std::string& message) {
        // The message is stored apart from the displayed text, so message() returns an empty
        // string while the label shows the hint.
        message_ = message;
        setText(message.empty() ? hint_ : QString::fromStdString(message));
    }
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    QString hint_;
    std::string message_;
};

// The parent serves as the connection's context as well as the owner, so the handler is
// disconnected when the parent is destroyed and cannot run on a dead window.
QPushButton* add_button(QHBoxLayout& row, QWidget& parent, const QString& label, std::function<void()> run) {
    auto* button = new QPushButton(label, &parent);
    // Without this, a push button inside a dialog could be triggered by pressing Enter in one of
    // the text fields.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, &parent, std::move(run));
    row.addWidget(button);
    return button;
}

// Only a count of exactly one drops the "s": 1 gives "1 recorded step", while 0 and 3 give "0
// recorded steps" and "3 recorded steps".
std::string plural(std::size_t count, std::string_view word) {
    return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

// The window of the dialog, when it is open: brought forward and focused.
bool bring_forward(WindowSignal& cell) {
    // Reads the cell with peek(), since this is a one-time check and not something that should
    // follow the cell. A null pointer means no window is open, and the caller goes on to create
    // one.
    QWidget* open = cell.peek().data();
    if (open == nullptr) return false;
    // Clears just the minimized bit, so a window that was maximized before being minimized comes
    // back maximized.
    if (open->isMinimized()) open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
    open->show();
    open->raise();
    open->activateWindow();
    return true;
}

void build_save_dialog(AppState& state, QWidget& window) {
    auto* column = new QVBoxLayout(&window);
    add_header(*column, window, QStringLiteral("Save recorded macro"),
               QStringLiteral("Give the current recording a reusable name and optional keyboard shortcut."));
    QVBoxLayout* fields = add_group(state, *column, window, "macro_fields", style_group_box);
    QWidget& group = *fields->parentWidget();
    add_text(*fields, group, QStringLiteral("Name"), 12, true);
    QLineEdit* name = add_field(state, *fields, group, QStringLiteral("macro_name"), QStringLiteral("Macro name"));
    add_text(*fields, group, QStringLiteral("Shortcut"), 12, true);
    QLineEdit* shortcut = add_field(state, *fields, group, QStringLiteral("macro_shortcut"),
                                    QStringLiteral("Optional, for example Primary+Alt+M"));
    add_text(*fields, group, QStringLiteral("Use Primary for Ctrl on Windows and Command on macOS."), 10);
    auto* message = new MessageBox(QStringLiteral("A duplicate name updates the existing saved macro."), &window);
    column->addWidget(message);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    // This count is taken when the dialog is built and serves the label only; the Save handler
    // asks the recorder for its steps itself.
    const std::size_t steps = macro_session(state).macros.recorder.recorded_steps.size();
    auto* count = new PlainLabel(QString::fromStdString(plural(steps, "recorded step")), &window);
    count->setObjectName(QStringLiteral("recorded_step_count"));
    row->addWidget(count);
    row->addStretch(1);
    // A refused save shows its error and leaves the window open with the typed name and shortcut
    // intact, so the user can correct them. Only a successful save sets the status text and closes
    // the window.
    QPushButton* save = add_button(*row, window, QStringLiteral("Save"), [&state, &window, name, shortcut, message] {
        auto saved = save_recorded_macro(state.handles.settings.settings, name->text().toStdString(),
                                         shortcut->text().toStdString(),
                                         macro_session(state).macros.recorder.recorded_steps, settings_writer(state));
        if (!saved) {
            message->show_message(saved.error());
            return;
        }
        set_status_text(state, std::move(*saved));
        window.close();
    });
    apply_accent_look(state, *save);
    add_button(*row, window, QStringLiteral("Cancel"), [&window] { window.close(); });
    column->addLayout(row);
    // Focus goes to the name once everything is in place, so typing can start at once.
    name->setFocus(Qt::OtherFocusReason);
}

// The mode and count live in the session rather than in the widgets, so they survive closing the
// dialog. The handlers write each change there, and Run reads them back from there.
void build_run_times_dialog(AppState& state, QWidget& window, const std::vector<std::string>& choices) {
    MacroSession& session = macro_session(state);
    auto* column = new QVBoxLayout(&window);
    add_header(*column, window, QStringLiteral("Run a macro multiple times"),
               QStringLiteral("Repeat a recording a fixed number of times or continue to the end of the file."));
    add_text(*column, window, QStringLiteral("Macro to run"), 12, true);
    QComboBox* macro = add_macro_choice(*column, window, choices);
    add_text(*column, window, QStringLiteral("Repeat mode"), 12, true);
    QVBoxLayout* modes = add_group(state, *column, window, "repeat_modes", style_repeat_mode_group);
    QWidget& group = *modes->parentWidget();

    auto* count_row = new QHBoxLayout;
    auto* count_option = new QPushButton(&group);
    count_option->setObjectName(QStringLiteral("count_mode"));
    count_option->setFlat(true);
    count_option->setAutoDefault(false);
    // The remembered text is passed at construction, before textChanged is connected, so restoring
    // it does not write back to the session.
    auto* count = new QLineEdit(QString::fromStdString(session.run_times_count_text), &group);
    count->setObjectName(QStringLiteral("run_count"));
    count->setPlaceholderText(QStringLiteral("1"));
    bind_style(*count, [&state] { return style_field(macro_palette(state), run_count_field_width); });
    count_row->addWidget(count_option);
    count_row->addWidget(count);
    count_row->addWidget(new PlainLabel(QStringLiteral("times"), &group));
    count_row->addStretch(1);
    modes->addLayout(count_row);
    auto* end_option = new QPushButton(&group);
    end_option->setObjectName(QStringLiteral("end_of_file_mode"));
    end_option->setFlat(true);
    end_option->setAutoDefault(false);
    auto* end_row = new QHBoxLayout;
    end_row->addWidget(end_option);
    end_row->addStretch(1);
    modes->addLayout(end_row);

    // Derives both labels and the enabled state of the count from the session flag, so the two
    // options cannot both look active. It captures pointers by value because the click handlers
    // keep copies of it after this function returns.
    const auto show_mode = [&session, count_option, end_option, count] {
        const bool until_end = session.run_times_until_end;
        count_option->setText(QString::fromStdString(active_toggle_label("Run", !until_end)));
        end_option->setText(QString::fromStdString(active_toggle_label("Run until the end of file", until_end)));
        // Disabling the field keeps its text, so switching back to a fixed count restores the
        // number entered earlier.
        count->setEnabled(!until_end);
    };
    // Neither option button has a label until this first call, which also applies the mode
    // remembered from the last opening.
    show_mode();
    QObject::connect(count_option, &QPushButton::clicked, &window, [&session, show_mode] {
        session.run_times_until_end = false;
        show_mode();
    });
    QObject::connect(end_option, &QPushButton::clicked, &window, [&session, show_mode] {
        session.run_times_until_end = true;
        show_mode();
    });
    // Stores every edit unchecked, including blank or half-typed text; the count is parsed only
    // when Run is pressed.
    QObject::connect(count, &QLineEdit::textChanged, &window,
                     [&session](const QString& text) { session.run_times_count_text = text.toStdString(); });

    auto* message = new MessageBox(QStringLiteral("Repeat count accepts values from 1 through 9999."), &window);
    column->addWidget(message);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The dialog stays open after a run, so the same macro can be started again. An empty result
    // clears the message and brings the hint back, while a refusal text is shown in its place.
    QPushButton* run = add_button(*row, window, QStringLiteral("Run"), [&state, &session, macro, message] {
        message->show_message(run_macro_times(state, macro->currentText().toStdString(), session.run_times_until_end,
                                              session.run_times_count_text));
    });
    apply_accent_look(state, *run);
    add_button(*row, window, QStringLiteral("Cancel"), [&window] { window.close(); });
    column->addLayout(row);
    // Comes last because the size needed is known only once every row is in the layout.
    grow_to_fit_contents(window);
}

// Returns a copy of the shortcut. An unknown name and a macro without a shortcut both give an
// empty string, which the dialog shows as a blank field.
std::string saved_macro_shortcut(const Settings& settings, std::string_view name) {
    const auto entry = std::ranges::find(settings.saved_macros, name, &NamedMacro::name);
    return entry == settings.saved_macros.end() ? std::string() : entry->shortcut;
}

// The names are a snapshot taken when the dialog opens, whereas shortcuts are looked up in the
// settings each time a macro is selected.
void build_manage_dialog(AppState& state, QWidget& window, const std::vector<std::string>& names) {
    auto* column = new QVBoxLayout(&window);
    auto* header = new QHBoxLayout;
    auto* title = new PlainLabel(QStringLiteral("Manage saved macros"), &window);
    QFont title_font = title->font();
    title_font.setPixelSize(20);
    title_font.setBold(true);
    title->setFont(title_font);
    header->addWidget(title);
    auto* count = new PlainLabel(QString::fromStdString(plural(names.size(), "saved macro")), &window);
    count->setObjectName(QStringLiteral("saved_macro_count"));
    header->addWidget(count);
    header->addStretch(1);
    column->addLayout(header);
    add_text(*column, window, QStringLiteral("Assign a portable shortcut or remove a macro from the Macro menu."), 11)
        ->setEnabled(false);
    add_text(*column, window, QStringLiteral("Saved macro"), 12, true);
    QComboBox* macro = add_macro_choice(*column, window, names);
    QVBoxLayout* fields = add_group(state, *column, window, "macro_fields", style_saved_macro_group);
    QWidget& group = *fields->parentWidget();
    add_text(*fields, group, QStringLiteral("Shortcut"), 12, true);
    QLineEdit* shortcut =
        add_field(state, *fields, group, QStringLiteral("macro_shortcut"), QStringLiteral("Blank or Primary+Alt+M"));
    add_text(*fields, group, QStringLiteral("Leave this field blank and choose Apply to clear the shortcut."), 10);
    auto* message = new MessageBox(QStringLiteral("Changes apply to the Macro menu immediately."), &window);
    column->addWidget(message);
    column->addStretch(1);

    // Loads the selected macro's stored shortcut, replacing any edit not yet applied, and clears a
    // message that belonged to the previous selection.
    const auto select = [&state, macro, shortcut, message] {
        shortcut->setText(QString::fromStdString(
            saved_macro_shortcut(state.handles.settings.settings, macro->currentText().toStdString())));
        message->show_message({});
    };
    // The combo box was filled before the signal is connected, so the first macro's shortcut has
    // to be loaded by hand.
    select();
    QObject::connect(macro, &QComboBox::currentIndexChanged, &window, select);

    auto* row = new QHBoxLayout;
    add_button(*row, window, QStringLiteral("Delete"), [&state, &window, macro, message] {
        // The name is copied before the question is asked, so the macro deleted is the one the
        // question named.
        const std::string name = macro->currentText().toStdString();
        const Question question{"Delete saved macro", "Delete the saved macro \u201c" + name + "\u201d?",
                                QuestionButtons::yes_no, MessageLevel::warning};
        // Any answer other than yes, including dismissing the question, leaves the macro alone.
        if (file_commands(state).dialogs->ask(question) != QuestionAnswer::yes) return;
        auto deleted = delete_saved_macro(state.handles.settings.settings, name, settings_writer(state));
        if (!deleted) {
            message->show_message(deleted.error());
            return;
        }
        set_status_text(state, std::move(*deleted));
        // The list of choices is not refilled, so closing the window keeps the deleted name from
        // being offered again; reopening builds a fresh list.
        window.close();
    });
    row->addStretch(1);
    // Unlike Delete, Apply leaves the window open so that further macros can be edited. A blank
    // field is passed on as an empty shortcut, which is how one is cleared.
    QPushButton* apply = add_button(*row, window, QStringLiteral("Apply"), [&state, macro, shortcut, message] {
        auto applied = apply_saved_macro_shortcut(state.handles.settings.settings, macro->currentText().toStdString(),
                                                  shortcut->text().toStdString(), settings_writer(state));
        if (!applied) {
            message->show_message(applied.error());
            return;
        }
        // The message box must take its copy first, because the next line moves the text away.
        message->show_message(*applied);
        set_status_text(state, std::move(*applied));
    });
    apply_accent_look(state, *apply);
    add_button(*row, window, QStringLiteral("Close"), [&window] { window.close(); });
    column->addLayout(row);
}

}  // namespace

void open_save_macro_dialog(AppState& state) {
    WindowSignal& cell = state.cells().save_macro_window;
    // Checked before the recorder, so a dialog that is already open is raised even when a new one
    // would be refused.
    if (bring_forward(cell)) return;
    const MacroRecorder& recorder = macro_session(state).macros.recorder;
    // Steps of a recording still running are not offered for saving; it has to be stopped first
    // and must have captured at least one step.
    if (recorder.recording || recorder.recorded_steps.empty()) {
        set_status_text(state, "No recorded macro to save");
        return;
    }
    open_tool_window(state, &cell, ToolWindow::save_macro,
                     [&state](QWidget& window) { build_save_dialog(state, window); });
}

void open_run_macro_times_dialog(AppState& state) {
    WindowSignal& cell = state.cells().run_macro_window;
    if (bring_forward(cell)) return;
    const MacroRecorder& recorder = macro_session(state).macros.recorder;
    std::vector<std::string> choices;
    // The finished recording goes first and so becomes the preselected choice, ahead of the saved
    // macros. It is left out while recording or when it has no steps.
    if (!recorder.recording && !recorder.recorded_steps.empty()) choices.emplace_back(current_recorded_macro_name);
    for (const NamedMacro& macro : state.handles.settings.settings.saved_macros) choices.push_back(macro.name);
    if (choices.empty()) {
        set_status_text(state, "No recorded macro to run");
        return;
    }
    // The choices are captured by copy because the local vector ends with this function. Names are
    // resolved again at Run, so a macro deleted in the meantime is reported instead of played.
    open_tool_window(state, &cell, ToolWindow::run_macro,
                     [&state, choices](QWidget& window) { build_run_times_dialog(state, window, choices); });
}

void open_manage_macros_dialog(AppState& state) {
    WindowSignal& cell = state.cells().modify_macro_window;
    if (bring_forward(cell)) return;
    std::vector<std::string> names;
    for (const NamedMacro& macro : state.handles.settings.settings.saved_macros) names.push_back(macro.name);
    if (names.empty()) {
        set_status_text(state, "No saved macros to manage");
        return;
    }
    open_tool_window(state, &cell, ToolWindow::modify_macro,
                     [&state, names](QWidget& window) { build_manage_dialog(state, window, names); });
}

// Looks the macro up by name, checks the count and starts the playback. Returns an empty string
// once the request is handed over, otherwise the refusal text, which has also been set as the
// status text. A refusal by start_macro_playback itself appears only in the status text, not in
// the result.
std::string run_macro_times(MacroAccess macros, std::string_view name, bool until_end_of_file,
                            std::string_view count_text) {
    const auto report = [&macros](std::string text) {
        set_status_text(macros.cells, text);
        return text;
    };
    // Stays empty when the name cannot be resolved, which keeps a missing macro distinct from a
    // saved one that holds no steps.
    std::optional<std::vector<MacroStep>> steps;
    if (name == current_recorded_macro_name) {
        const auto& recorded = macros.session.macros.recorder.recorded_steps;
        // Copies the steps, so the request does not depend on the recorder, whose contents a later
        // recording may change.
        if (!recorded.empty()) steps = recorded;
    } else {
        const auto& saved = macros.settings.cell.settings.saved_macros;
        const auto entry = std::ranges::find(saved, name, &NamedMacro::name);
        if (entry != saved.end()) steps = entry->steps;
    }
    if (!steps) return report("The selected macro is no longer available");
    MacroPlayRequest request{std::string(name), std::move(*steps)};
    // The count text is not looked at in this mode, so an invalid number left in the disabled
    // field does not block the run.
    if (until_end_of_file) {
        request.until_end_of_file = true;
    } else {
        const auto count = parse_macro_run_count(count_text);
        // A count that does not parse stops here, before any playback starts, so the editor text
        // is untouched.
        if (!count) return report(std::string(macro_run_count_text));
        request.count = *count;
    }
    start_macro_playback(macros, std::move(request));
    return {};
}

}  // namespace quillmark::app
