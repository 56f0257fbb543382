/*
 * Builds the form window for one external command and carries out its actions on the form kept in
 * the external command session. Typing in a field writes straight into `form.command` and raises
 * `edits`; code that replaces the command raises `revision`, which makes the fields take the
 * form's text again. A second effect follows both counters, the settings and the status to refresh
 * the counter, the buttons and the status line. Saving and deleting change the settings first and
 * then load or reset the form, so index, command and widgets stay in step.
 */
#include "tools/run_dialog.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/file_commands.hpp"
#include "macros/macro_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/tools/command_form.hpp"
#include "quillmark/tools/saved_entries.hpp"
#include "quillmark/ui/dialog_form_styles.hpp"
#include "tools/external_commands.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

// The form belongs to the session, not to the window, so its text and index are still there after
// the window closes.
CommandForm& form_of(AppState& state) { return external_command_session(state).form; }

// Call it after `form.command` or `form.index` was changed from code. The effects of the view
// depend on this counter; without the raise the fields would go on showing the previous command.
void form_loaded(CommandForm& form) {
    form.revision.update([](std::uint64_t& revision) { ++revision; });
}

// Both places at once: the dialog's status line first, then the status bar.
void report_both(CommandForm& form, AppSignals& cells, const std::string& text) {
    form.status.set(text);
    set_status_text(cells, text);
}

// Escape closes; Ctrl+Enter runs when the name and the program are filled; every other key goes
// on to the control.
class RunDialogKeys final : public QObject {
public:
    // The window is the parent, so the filter is destroyed with it and the reference to the window
    // does not outlive it.
    RunDialogKeys(AppState& state, QWidget& window) : QObject(&window), state_(state), window_(window) {}

protected:
    // Installed on the window and on the five line edits. Returning true stops the key there;
    // returning false lets the control have it, and a key the control ignores then travels up to
    // the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Repeats from a held key go on to the control, so keeping Ctrl+Enter down tries the
        // command once, not once per repeat.
        if (key.isAutoRepeat()) return false;
        // Reduced to the four real modifiers because Qt also reports the keypad as one: Ctrl with
        // the keypad's Enter would otherwise not equal a bare ControlModifier.
        const Qt::KeyboardModifiers held =
            key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key.key() == Qt::Key_Escape && held == Qt::NoModifier) {
            window_.close();
            return true;
        }
        if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && held == Qt::ControlModifier) {
            const ExternalCommand& command = form_of(state_).command;
            // Code 3 means that both the name and the program are filled, the same test that
            // enables Save and Run. The check stands first, so an incomplete form never reaches
            // the start.
            if (check_required_fields(command.name, command.program) == 3 && run_dialog_command(state_)) {
                window_.close();
            }
            // Taken even when nothing was started, so the key does not go on to the field. The
            // window then stays open with the form as it was.
            return true;
        }
        return false;
    }

private:
    AppState& state_;
    QWidget& window_;
};

PlainLabel* make_text(QWidget& parent, const QString& text, int pixels, bool bold = false) {
    auto* label = new PlainLabel(text, &parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The parent is also the connection's context: when it is destroyed the handler is disconnected,
// so the widgets captured in `run` are not used after that. Auto-default is off because in a
// QDialog it would let a plain Enter press the button.
QPushButton* make_push(QWidget& parent, const QString& label, const QString& name, std::function<void()> run) {
    auto* button = new QPushButton(label, &parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, &parent, std::move(run));
    return button;
}

// The revision is read only to register it as a dependency: a look that calls this is worked out
// again when the settings change. The theme itself comes from the plain settings, which carry no
// such notice.
UiPalette run_palette(const AppSignals& cells, const Settings& settings) {
    (void)cells.settings_revision.get();
    return make_ui_palette(settings.editor.theme);
}

// Ties one line edit to one string of the command through a pointer to member. The caller still
// has to put the field into a layout; its first text comes from the effect at the end of the view.
QLineEdit* make_field(QWidget& parent, const QString& name, float width, const QString& placeholder,
                      std::string ExternalCommand::*member, CommandForm& form, const AppSignals& cells,
                      const Settings& settings) {
    auto* field = new QLineEdit(&parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    bind_style(*field, [&cells, &settings, width] { return style_field(run_palette(cells, settings), width); });
    // `textChanged` also fires for `setText`, unlike `textEdited`. The Browse and variable buttons
    // rely on this: they set only the field's text, and the form follows from here.
    QObject::connect(field, &QLineEdit::textChanged, &parent, [&form, member](const QString& text) {
        form.command.*member = text.toStdString();
        // The status line and the enabled states follow the name and the program.
        form.edits.update([](std::uint64_t& edits) { ++edits; });
    });
    return field;
}

// A part of the dialog in the look `look()` gives, following the theme when the look reads the
// palette; returns its layout, a column unless `row`.
QBoxLayout* add_part(QBoxLayout& parent, QWidget& owner, const char* name, std::function<Style()> look,
                     bool row = false) {
    // The layout is installed on the new widget, so callers that need the widget itself, as the
    // parent of labels and fields, get it back with `parentWidget()`.
    auto* part = new QWidget(&owner);
    part->setObjectName(QString::fromLatin1(name));
    QBoxLayout* inner = row ? static_cast<QBoxLayout*>(new QHBoxLayout(part)) : new QVBoxLayout(part);
    bind_style(*part, std::move(look));
    parent.addWidget(part);
    return inner;
}

// A field's heading: its title and, for a field that must be filled, the muted marker.
void add_heading(QBoxLayout& column, QWidget& parent, const QString& title, bool required) {
    auto* heading = new QHBoxLayout;
    // Set here: a row of two labels gets no gap of its own from the style, and the marker
    // would read as part of the heading.
    heading->setSpacing(8);
    heading->addWidget(make_text(parent, title, 12, true));
    if (required) {
        PlainLabel* marker = make_text(parent, QStringLiteral("Required"), 10);
        marker->setEnabled(false);  // muted, like the caption
        heading->addWidget(marker, 0, Qt::AlignBaseline);
    }
    heading->addStretch(1);
    column.addLayout(heading);
}

// Expects a form that `show_run_dialog` has already loaded or reset. The handlers and effects keep
// references to the state, its settings, its cells and the form, so all of these must outlive the
// window. The widgets are made first, since the two effects at the end capture them.
void build_run_dialog_view(AppState& state, QWidget& window) {
    CommandForm& form = form_of(state);
    const AppSignals& cells = state.cells();
    const Settings& settings = state.handles.settings.settings;
    auto* keys = new RunDialogKeys(state, window);
    window.installEventFilter(keys);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title_block = new QVBoxLayout;
    title_block->addWidget(make_text(window, QStringLiteral("Run"), 20, true));
    auto* caption =
        make_text(window, QStringLiteral("Launch a program with the active document and caret as context."), 11);
    caption->setEnabled(false);
    title_block->addWidget(caption);
    header->addLayout(title_block);
    header->addStretch(1);
    auto* counter = make_text(window, QString(), 11);
    counter->setObjectName(QStringLiteral("run_counter"));
    header->addWidget(counter);
    // Loads the neighbouring saved command and drops edits in the form that were not saved. It
    // captures nothing but the state, because the two buttons keep copies of it after this
    // function has returned.
    const auto step = [&state](int by) {
        CommandForm& form = form_of(state);
        const auto index =
            step_saved_command_index(form.index, by, state.handles.settings.settings.external_commands.size());
        // No index means there is nothing to step to. The form is then left alone and only the
        // status line changes.
        if (!index) {
            form.status.set("No saved commands");
            return;
        }
        load_command_form(form, state.handles.settings.settings, *index);
    };
    auto* previous =
        make_push(window, QStringLiteral("\u2190 Previous"), QStringLiteral("run_previous"), [step] { step(-1); });
    auto* next = make_push(window, QStringLiteral("Next \u2192"), QStringLiteral("run_next"), [step] { step(+1); });
    header->addWidget(previous);
    header->addWidget(next);
    column->addLayout(header);

    // Turns a style function that needs a palette into one without arguments, as `add_part` and
    // `bind_style` take it. The palette is made inside the call, not here, so a change of theme
    // reaches the part.
    const auto themed = [&cells, &settings](Style (*look)(const UiPalette&)) {
        return [&cells, &settings, look] { return look(run_palette(cells, settings)); };
    };
    QBoxLayout* fields = add_part(*column, window, "run_fields", style_run_dialog_column);

    QBoxLayout* program_group = add_part(*fields, window, "run_program_group", themed(style_run_dialog_group));
    QWidget& program_box = *program_group->parentWidget();
    add_heading(*program_group, program_box, QStringLiteral("The Program to Run"), true);
    auto* program_row = new QHBoxLayout;
    QLineEdit* program =
        make_field(program_box, QStringLiteral("run_program"), 620, QStringLiteral("Executable name or full path"),
                   &ExternalCommand::program, form, cells, settings);
    program_row->addWidget(program);
    program_row->addWidget(
        make_push(program_box, QStringLiteral("Browse\u2026"), QStringLiteral("run_browse_program"), [&state, program] {
            const auto chosen = file_commands(state).dialogs->ask_open_file(
                "Choose Program to Run", FileDialogFilter{"All files", {}}, std::nullopt);
            if (!chosen) return;
            // Setting the text is enough: the field's own handler copies it into
            // `form.command.program` and raises `edits`. A cancelled dialog has already returned,
            // leaving both the field and the status line untouched.
            program->setText(QString::fromStdString(display_path(*chosen)));
            form_of(state).status.set({});
        }));
    // The button holds no state of its own. A click flips the flag in the form and raises
    // `revision`; the effect below then writes the label, so On becomes Off there. The fields are
    // compared at the same time and, being equal, are not set again.
    auto* capture = make_push(program_box, QString(), QStringLiteral("run_capture"), [&state] {
        CommandForm& form = form_of(state);
        form.command.capture_output = !form.command.capture_output;
        form_loaded(form);
    });
    capture->setFlat(true);
    program_row->addWidget(capture);
    program_row->addStretch(1);
    program_group->addLayout(program_row);

    auto* details = new QHBoxLayout;
    // Captures the locals by reference, which is sound only because it is called while the view is
    // being built and is not stored.
    const auto field_column = [&](const char* part, const QString& title, bool required, const char* name,
                                  const QString& placeholder, std::string ExternalCommand::*member) {
        QBoxLayout* inner = add_part(*details, window, part, style_run_dialog_field_column);
        QWidget& box = *inner->parentWidget();
        add_heading(*inner, box, title, required);
        QLineEdit* field =
            make_field(box, QString::fromLatin1(name), narrow_field_width, placeholder, member, form, cells, settings);
        inner->addWidget(field);
        return field;
    };
    QLineEdit* name = field_column("run_name_column", QStringLiteral("Command name"), true, "run_name",
                                   QStringLiteral("Example: Open in browser"), &ExternalCommand::name);
    QLineEdit* shortcut =
        field_column("run_shortcut_column", QStringLiteral("Shortcut"), false, "run_shortcut",
                     QStringLiteral("Optional, for example Primary+Alt+C"), &ExternalCommand::shortcut);
    details->addStretch(1);
    fields->addLayout(details);

    // The arguments and the folder stand in the column itself: the window's fixed height leaves
    // room for one padded group, and a second would squeeze the fields.
    const auto titled = [&](const QString& title) {
        auto* part = new QVBoxLayout;
        part->setSpacing(4);
        add_heading(*part, window, title, false);
        fields->addLayout(part);
        return part;
    };
    QVBoxLayout* arguments_part = titled(QStringLiteral("Arguments"));
    QLineEdit* arguments =
        make_field(window, QStringLiteral("run_arguments"), wide_run_command_field_width,
                   QStringLiteral("Quotes supported; the program is launched without a command shell"),
                   &ExternalCommand::arguments, form, cells, settings);
    arguments_part->addWidget(arguments);
    QVBoxLayout* folder_part = titled(QStringLiteral("Working folder"));
    auto* folder_row = new QHBoxLayout;
    QLineEdit* folder = make_field(window, QStringLiteral("run_working_folder"), run_command_field_width,
                                   QStringLiteral("Blank = current file or workspace folder"),
                                   &ExternalCommand::working_directory, form, cells, settings);
    folder_row->addWidget(folder);
    folder_row->addWidget(
        make_push(window, QStringLiteral("Browse\u2026"), QStringLiteral("run_browse_folder"), [&state, folder] {
            const auto chosen = file_commands(state).dialogs->ask_folder("Choose Working Folder", std::nullopt);
            if (!chosen) return;
            folder->setText(QString::fromStdString(display_path(*chosen)));
            form_of(state).status.set({});
        }));
    folder_row->addStretch(1);
    folder_part->addLayout(folder_row);

    QBoxLayout* variables = add_part(*fields, window, "run_command_row", themed(style_run_dialog_command_row), true);
    QWidget& variables_box = *variables->parentWidget();
    auto* variables_title = new QVBoxLayout;
    variables_title->addWidget(make_text(variables_box, QStringLiteral("Insert argument variable"), 12, true));
    variables_title->addWidget(
        make_text(variables_box, QStringLiteral("Variables expand when the command starts."), 10));
    variables->addLayout(variables_title);
    variables->addStretch(1);
    const std::pair<const char*, const char*> variable_buttons[] = {{"Current file", "$(FULL_CURRENT_PATH)"},
                                                                    {"Directory", "$(CURRENT_DIRECTORY)"},
                                                                    {"File name", "$(FILE_NAME)"},
                                                                    {"Line", "$(CURRENT_LINE)"}};
    for (const auto& [label, variable] : variable_buttons) {
        // The handler keeps the bare pointer `variable`. It points to a string literal, which
        // lives as long as the program, so it stays valid after the array of buttons is gone.
        variables->addWidget(make_push(
            variables_box, QString::fromUtf8(label), QStringLiteral("run_variable_%1").arg(QString::fromUtf8(label)),
            [&state, arguments, variable] {
                // The helper gets the whole text and no cursor position, so the variable cannot
                // land at the caret. The field keeps the variable's name, for example
                // $(CURRENT_LINE), and not its value.
                arguments->setText(
                    QString::fromStdString(append_command_variable(arguments->text().toStdString(), variable)));
                form_of(state).status.set(inserted_variable_text(variable));
            }));
    }

    auto* status = make_text(window, QString(), 12);
    status->setObjectName(QStringLiteral("run_status"));
    bind_style(*status, themed(style_input_box));
    column->addWidget(status);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    // Only the form is emptied. The saved commands stay, and with the index cleared the next save
    // no longer refers to the entry shown before.
    buttons->addWidget(
        make_push(window, QStringLiteral("New"), QStringLiteral("run_new"), [&form] { reset_command_form(form); }));
    auto* remove = make_push(window, QStringLiteral("Delete"), QStringLiteral("run_delete"),
                             [&state] { delete_saved_command(state); });
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* save = make_push(window, QStringLiteral("Save\u2026"), QStringLiteral("run_save"),
                           [&state] { save_command_form(state); });
    // Closes only after a successful start; otherwise the window stays with its input so that the
    // user can change it and try again.
    auto* run = make_push(window, QStringLiteral("Run  Ctrl+Enter"), QStringLiteral("run_run"), [&state, &window] {
        if (run_dialog_command(state)) window.close();
    });
    apply_accent_look(state, *run);
    auto* cancel =
        make_push(window, QStringLiteral("Cancel"), QStringLiteral("run_cancel"), [&window] { window.close(); });
    buttons->addWidget(save);
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // The fields need the filter themselves: a line edit with the focus gets a key before the
    // window does and may use it up.
    for (QLineEdit* field : {program, name, shortcut, arguments, folder}) field->installEventFilter(keys);

    // Loaded or reset: the fields take the form's values.
    bind_effect(window, [&form, program, name, shortcut, arguments, folder] {
        (void)form.revision.get();
        // This effect reads `revision` and not `edits`, so typing does not run it. Otherwise each
        // keystroke would come back from the form to the field being typed in.
        const ExternalCommand& command = form.command;
        const std::pair<QLineEdit*, const std::string*> fields[] = {{program, &command.program},
                                                                    {name, &command.name},
                                                                    {shortcut, &command.shortcut},
                                                                    {arguments, &command.arguments},
                                                                    {folder, &command.working_directory}};
        for (const auto& [field, text] : fields) {
            // A copy, because `setText` fires the field's handler, which writes to the very string
            // that `text` points to. An equal field is skipped: setting it again would move its
            // cursor to the end and lose its undo history.
            const QString value = QString::fromStdString(*text);
            if (field->text() != value) field->setText(value);
        }
    });
    // Runs again for a load, an edit, a settings change or a new status. It only reads the form
    // and sets widgets, so it cannot set itself off.
    bind_effect(window, [&state, &form, counter, previous, next, remove, save, run, capture, status] {
        (void)form.revision.get();
        (void)form.edits.get();
        (void)state.cells().settings_revision.get();
        const std::size_t count = state.handles.settings.settings.external_commands.size();
        counter->setText(QString::fromStdString(run_dialog_counter_text(form.index, count)));
        previous->setEnabled(count > 0);
        next->setEnabled(count > 0);
        remove->setEnabled(form.index.has_value());
        // One code serves both uses here: 3 enables Save and Run, and the status line gets it
        // together with the form's own status text.
        const std::uint8_t code = check_required_fields(form.command.name, form.command.program);
        save->setEnabled(code == 3);
        run->setEnabled(code == 3);
        capture->setText(form.command.capture_output ? QStringLiteral("Capture output  On")
                                                     : QStringLiteral("Capture output  Off"));
        status->setText(QString::fromStdString(run_dialog_status_text(form.status.get(), code)));
    });
    program->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// Makes the form a new, unsaved command. The revision is raised last, so that the fields are
// filled from the finished form and not from the old command.
void reset_command_form(CommandForm& form) {
    form.index.reset();
    form.command = ExternalCommand{};
    form.status.set({});
    form_loaded(form);
}

// Copies the saved entry into the form, so edits leave the settings alone until they are saved. An
// index past the end, as after the list became shorter, gives an empty form instead. The status
// line is cleared either way.
void load_command_form(CommandForm& form, const Settings& settings, std::size_t index) {
    const auto& saved = settings.external_commands;
    if (index >= saved.size()) {
        reset_command_form(form);
        return;
    }
    form.index = index;
    form.command = saved[index];
    form.status.set({});
    form_loaded(form);
}

void show_run_dialog(AppState& state, bool start_empty) {
    WindowSignal& cell = state.cells().run_window;
    // A cell without a window means a new one is about to be made. The form is prepared before
    // that, so the view starts from it; with a window already open this is skipped and typed text
    // survives.
    if (cell.peek().data() == nullptr) {
        CommandForm& form = form_of(state);
        const std::size_t count = state.handles.settings.settings.external_commands.size();
        if (start_empty || count == 0) {
            reset_command_form(form);
        } else {
            // Goes back to the entry shown last if it still exists, else to the first. With index
            // 2 and five saved commands it loads 2; with two saved commands left it loads 0.
            // Reloading discards edits left from the closed window.
            load_command_form(form, state.handles.settings.settings,
                              form.index && *form.index < count ? *form.index : 0);
        }
    }
    open_tool_window(state, &cell, ToolWindow::run,
                     [&state](QWidget& window) { build_run_dialog_view(state, window); });
}

void open_run_dialog(AppState& state) { show_run_dialog(state, true); }

void save_command_form(ToolAccess tools) {
    CommandForm& form = tools.session.form;
    Settings& settings = tools.settings.cell.settings;
    // Qualified because the plain name would find this function. The form's index goes along,
    // empty for a command that was not loaded from the list. On an error the form keeps its text
    // and index, so nothing typed is lost.
    auto saved = quillmark::save_command_form(settings, form.command, form.index, settings_writer(tools.settings));
    if (!saved) {
        report_both(form, tools.settings.cells, saved.error());
        return;
    }
    // Loads the entry at the index the save reports, so a new command becomes a saved one that can
    // be stepped from and deleted. Loading clears the status line, which is why the message is set
    // after it.
    load_command_form(form, settings, saved->index);
    form.status.set(saved->line_status);
    set_status_text(tools.settings.cells, saved->bar_status);
}

void delete_saved_command(ToolAccess tools) {
    CommandForm& form = tools.session.form;
    if (!form.index) {
        form.status.set("Select a saved command to remove");
        return;
    }
    const std::size_t index = *form.index;
    Settings& settings = tools.settings.cell.settings;
    const auto& saved = settings.external_commands;
    // The form may hold an index from before the list became shorter. Such an entry has nothing to
    // delete, so the form is reset without a question.
    if (index >= saved.size()) {
        reset_command_form(form);
        return;
    }
    // Copied, not referenced: the list may change while the question is open, and a reference into
    // it could then dangle. The name goes to the removal with the index, to identify the entry
    // that was confirmed.
    const std::string name = saved[index].name;
    const Question question{"Remove external command", "Remove '" + name + "' from the Run menu?",
                            QuestionButtons::yes_no, MessageLevel::warning};
    if (tools.dialogs().ask(question) != QuestionAnswer::yes) return;
    // The box let other events run: the entry is looked up again.
    auto removed = remove_saved_command(settings, index, name, settings_writer(tools.settings));
    if (!removed) {
        form.status.set(removed.error());
        return;
    }
    const std::size_t remaining = settings.external_commands.size();
    if (remaining > 0) {
        // Shows the entry that moved into the gap, or the new last one. Of three commands,
        // deleting index 0 loads 0, formerly 1; deleting index 2 leaves two and loads min(2, 1) =
        // 1.
        load_command_form(form, settings, std::min(index, remaining - 1));
    } else {
        reset_command_form(form);
    }
    // Shown in the status bar alone, as the load or reset above has just cleared the dialog's own
    // line.
    set_status_text(tools.settings.cells, std::move(*removed));
}

bool run_dialog_command(AppState& state) {
    // Works on a copy, so clearing the shortcut for this run leaves the one in the form, which can
    // still be saved. The command need not be saved to run. The result tells the caller whether to
    // close the window.
    ExternalCommand command = form_of(state).command;
    command.shortcut.clear();
    return run_external_command(state, command);
}

}  // namespace quillmark::app
