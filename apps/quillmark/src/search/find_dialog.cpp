/*
 * Builds the Find window from Qt widgets laid over shared reactive cells: a user's action writes a
 * cell, and effects bound to the widgets read the cells and redraw text, looks and enabled state.
 * The two multi-line fields check their text before it reaches a cell, and a value set elsewhere
 * comes back into them through an effect. Tabs swap no pages; everything is built once and styles
 * hide what the current tab does not use. Work that must wait for the running event to end goes
 * through the deferred timer. Closing clears the shared window pointer, saves and schedules the
 * deletion.
 */
#include "search/find_dialog.hpp"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "editor/bookmark_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/edit_applier.hpp"
#include "quillmark/ui/search_styles.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "search/file_search_commands.hpp"
#include "search/find_window_commands.hpp"
#include "sessions/project_panels.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The order here is the order of the tab strip, and a position in this array is also the tab bar's
// index. It is used both ways: a click on index 2 selects find_in_files, and the tab cell is
// looked up here to find the index to highlight. A tab left out of the array counts as
// unavailable.
constexpr std::array<FindDialogTab, 5> shown_tabs = {FindDialogTab::find, FindDialogTab::replace,
                                                     FindDialogTab::find_in_files, FindDialogTab::find_in_projects,
                                                     FindDialogTab::mark};

// The length is passed along because a string_view need not end in NUL. The QString holds its own
// copy, so the viewed text may go away afterwards.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The palette of the theme in the settings; reading it in an effect restyles on a theme change.
UiPalette dialog_palette(SettingsAccess settings) {
    (void)settings.cells.settings_revision.get();
    // The theme is read from a plain settings struct, which no effect can follow. The discarded
    // get() of the revision is what subscribes the calling effect; without it a theme change would
    // leave the old colours in place until something else reran that effect.
    return make_ui_palette(settings.cell.settings.editor.theme);
}

// The enum's number serves as the page number that the generated styles and the find_page
// constants are compared with, so the two numberings have to agree. It reads with get(), so a
// style callback that calls this reruns when the tab changes.
std::uint8_t page_of(const FindSignals& cells) { return static_cast<std::uint8_t>(cells.tab.get()); }

// A style sheet for parts of a view that are no widgets of their own (tabs, list rows): the
// style's rules with `selector` in place of the widget's own.
QString sub_control_sheet(const Style& style, const QString& selector) {
    // The style adapter writes its rules for an object name, as "#qm_sub_control". Replacing that
    // text everywhere with, say, "QTabBar#find_dialog_tabs::tab:selected" turns the same rules
    // into ones for a part that has no object name.
    const QString placeholder = QStringLiteral("qm_sub_control");
    return style_sheet_for(style, placeholder).replace(QStringLiteral("#") + placeholder, selector);
}

// A button that takes the dialog's shared button look.
void mark_as_button(QPushButton& button) { button.setProperty(button_marker_property, true); }

// The primary action of the selected tab (Ctrl+Enter and the accent button).
void run_primary_action(FindAccess search, const ProjectPanels* projects) {
    // Keep this in step with the button table in the dialog's constructor, where the first button
    // of a tab is its accent button: both must start the same action. Find and Replace share the
    // default branch, since both begin with Find Next. The cell is read with peek() because a key
    // press or click is no effect and needs no subscription.
    switch (search.session.cells.tab.peek()) {
        case FindDialogTab::mark:
            mark_all_matches(search);
            return;
        case FindDialogTab::find_in_files:
            start_find_in_files(search);
            return;
        case FindDialogTab::find_in_projects:
            start_find_in_projects(search, projects);
            return;
        default:
            find_next_from_dialog(search);
    }
}

// A one-line text input on a text cell.
QLineEdit* text_input(SettingsAccess settings, QWidget* parent, const char* name, const char* placeholder,
                      Style (*style)(const UiPalette&), Signal<std::string>& cell) {
    // The input and its effect hold the cell by reference, so the cell has to outlive the widget.
    // The style comes as a plain function pointer, which the style effect can copy and call again
    // after a theme change.
    auto* input = new QLineEdit(parent);
    input->setObjectName(QString::fromLatin1(name));
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    bind_style(*input, [settings, style] { return style(dialog_palette(settings)); });
    // textEdited is emitted for the user's typing but not for setText(), so the effect below can
    // write the input without its own change coming back here.
    QObject::connect(input, &QLineEdit::textEdited, input,
                     [&cell](const QString& text) { cell.set(text.toStdString()); });
    bind_effect(*input, [input, &cell] {
        const QString value = QString::fromStdString(cell.get());
        // After a keystroke the cell already equals the input's text. Setting it again would move
        // the caret to the end, which would make typing in the middle of a word impossible.
        if (input->text() != value) input->setText(value);
    });
    return input;
}

// One search field: a small multi-line editor view over its own buffer, its hint line, the
// history button and the history list. The field writes its cell only with a value that passes
// the field checks; a refused value is put back once the current event is done.
class SearchFieldView : public QWidget {
public:
    SearchFieldView(AppState& state, SearchField kind, QWidget* parent) : QWidget(parent), state_(state), kind_(kind) {
        const bool find = kind == SearchField::find_what;
        setObjectName(find ? QStringLiteral("find_what_field") : QStringLiteral("replace_with_field"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        editor_ = new QsciScintilla(this);
        editor_->setObjectName(find ? QStringLiteral("find_what_text") : QStringLiteral("replace_with_text"));
        bind_style(*editor_,
                   [&state] { return style_width_332_height_64_border_radius_4_border_right(dialog_palette(state)); });
        // Margin 1 is the symbol margin QScintilla shows by default; at width 0 the text starts at
        // the field's left edge.
        editor_->setMarginWidth(1, 0);
        editor_->setUtf8(true);
        // The field's bytes are the search text itself, so line ends matter. Enter inserts a
        // single LF, and Scintilla's built-in paste is told to leave pasted line ends as they are:
        // a CRLF stays two bytes instead of being converted to the LF mode set here.
        editor_->SendScintilla(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
        editor_->SendScintilla(Sci::SCI_SETPASTECONVERTENDINGS, 0ul);
        // Scintilla has no placeholder: a label over the text area stands in while it is empty.
        placeholder_ = new QLabel(find ? QStringLiteral("Text or expression") : QStringLiteral("Replacement"),
                                  editor_->viewport());
        placeholder_->setObjectName(find ? QStringLiteral("find_what_placeholder")
                                         : QStringLiteral("replace_with_placeholder"));
        // The label lies over the text area, so clicks have to pass through it to the editor
        // below; otherwise clicking on the hint text would not place the caret. Disabling it gives
        // it the greyed look of a placeholder.
        placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeholder_->setEnabled(false);
        placeholder_->move(4, 2);
        history_button_ = new QPushButton(QStringLiteral("\u25BE"), this);
        history_button_->setObjectName(find ? QStringLiteral("find_history_button")
                                            : QStringLiteral("replace_history_button"));
        history_button_->setAutoDefault(false);
        bind_style(*history_button_, [&state] { return style_dropdown_button_28x64(dialog_palette(state)); });
        row->addWidget(editor_);
        row->addWidget(history_button_);
        column->addLayout(row);
        // The hint ends in an ellipsis where the field is narrower than it; its tooltip has it whole.
        hint_ = new PlainLabel({}, this);
        hint_->set_elide(true);
        hint_->setObjectName(find ? QStringLiteral("find_what_hint") : QStringLiteral("replace_with_hint"));
        hint_->setTextFormat(Qt::PlainText);
        QFont hint_font = hint_->font();
        hint_font.setPointSizeF(9.5);
        hint_->setFont(hint_font);
        column->addWidget(hint_);
        // The history list lies over what is below the field, 86 from its top, not in its layout.
        list_ = new QListWidget(parent);
        list_->setObjectName(find ? QStringLiteral("find_history_list") : QStringLiteral("replace_history_list"));
        list_->setFixedWidth(360);
        list_->hide();
        bind_effect(*list_, [this, &state] {
            const UiPalette palette = dialog_palette(state);
            const QString self = QStringLiteral("QListWidget#") + list_->objectName();
            Style box = style_history_popup_360(palette, 1, true);
            // open_list() decides where the list goes and when it shows, so the style's own
            // placement and display are dropped before the rest becomes a style sheet.
            box.placement.reset();
            box.display.reset();
            list_->setStyleSheet(sub_control_sheet(box, self) +
                                 sub_control_sheet(style_history_entry_27(palette, false), self + "::item") +
                                 sub_control_sheet(style_history_entry_27(palette, true), self + "::item:selected"));
        });
        apply_style(*this, style_width_360_height_86());

        // The first load comes before textChanged is connected, so it triggers no check and no
        // write to the cell. For the same reason the placeholder's first visibility is set by hand
        // a few lines below.
        load(cell().peek());
        // Filtering the editor's events lets this widget see a key before Scintilla does, which is
        // what makes Escape, paste and Ctrl+Enter behave differently here than in a document.
        editor_->installEventFilter(this);
        history_button_->installEventFilter(this);
        connect(editor_, &QsciScintilla::textChanged, this, [this] {
            // This runs ahead of the suppress_ test inside sync_from_editor(), so the placeholder
            // also follows text that load() puts in, such as a history entry.
            placeholder_->setVisible(editor_->length() == 0);
            sync_from_editor();
        });
        placeholder_->setVisible(editor_->length() == 0);
        connect(history_button_, &QPushButton::clicked, this, [this] { toggle_list(); });
        connect(list_, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { choose(static_cast<std::size_t>(list_->row(item))); });
        // The cell's value reaches the view (pre-fill, a chosen history entry).
        bind_effect(*this, [this] {
            // Reading the cell here subscribes the effect. The hint and its tooltip are refreshed
            // for every value, also for the one the user has just typed; the lines after decide
            // whether the editor has to change as well.
            const std::string value = cell().get();
            hint_->setText(qt(search_field_hint_text(value, kind_)));
            hint_->setToolTip(hint_->text());
            // Typing writes the cell, which runs this effect while the editor already shows that
            // value. Loading it again would throw the caret to the end after each key.
            if (suppress_ || editor_->text().toStdString() == value) return;
            // A cell value that fails the field check is not loaded: the editor keeps its text,
            // although the hint has already been set for the new value.
            if (validate_search_field(value, kind_)) load(value);
        });
    }

    [[nodiscard]] QsciScintilla& editor() { return *editor_; }
    [[nodiscard]] bool list_open() const { return list_->isVisible(); }
    void close_list() { list_->hide(); }
    // Run before this field's list opens: only one of the two lists is open at a time.
    std::function<void()> before_open;

    // The history-list keys; true when used.
    bool handle_list_key(const QKeyEvent& event) {
        // Keys of the number pad carry an extra modifier. Removing it makes the keypad's Enter and
        // arrows count as unmodified, so they work like the main ones.
        const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
        const bool alt = modifiers.testFlag(Qt::AltModifier);
        switch (event.key()) {
            case Qt::Key_Escape:
                if (!list_open()) return false;
                close_list();
                return true;
            case Qt::Key_Down:
                // With the list closed, plain Down stays a caret movement and Alt+Down opens the
                // list. The result of open_list() is passed on, so with an empty history the key
                // is reported as unused and goes to whoever handles it next.
                if (alt && !list_open()) return open_list();
                if (!list_open()) return false;
                // The row stops at the last entry instead of wrapping: with 3 entries and row 2
                // current, min(3, 2) stays at 2. The inner max keeps the limit at 0 for a list
                // without entries.
                list_->setCurrentRow(std::min(list_->currentRow() + 1, std::max(list_->count() - 1, 0)));
                return true;
            case Qt::Key_Up:
                if (!list_open()) return false;
                if (alt) {
                    close_list();
                } else {
                    list_->setCurrentRow(std::max(list_->currentRow() - 1, 0));
                }
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter chooses an entry only without modifiers. Ctrl+Enter is left unused here
                // even while the list is open, so the event filter can still run the primary
                // action with it.
                if (!list_open() || modifiers != Qt::NoModifier) return false;
                // Qt gives row -1 when nothing is current. That becomes entry 0 here, as the cast
                // to an unsigned type would otherwise make it a huge index.
                choose(static_cast<std::size_t>(std::max(list_->currentRow(), 0)));
                return true;
            default:
                return false;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // The history button, when it holds the focus, takes the list keys and no others.
        if (watched == history_button_) return handle_list_key(key);
        if (watched != editor_) return QWidget::eventFilter(watched, event);
        // The list has the first claim on keys. With the list open, Escape closes just the list,
        // and a second Escape reaches the branch below that closes the dialog. Testing the
        // dialog's keys first would close both at once.
        if (handle_list_key(key)) return true;
        const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
        // The three usual paste keys are taken away from Scintilla, because paste() checks the
        // combined text before anything is inserted, while the built-in command would insert first
        // and leave a refusal to be undone afterwards.
        const bool paste = (modifiers == Qt::ControlModifier && key.key() == Qt::Key_V) ||
                           (modifiers == Qt::ShiftModifier && key.key() == Qt::Key_Insert) ||
                           (modifiers == Qt::NoModifier && key.key() == Qt::Key_Paste);
        if (paste) {
            this->paste();
            return true;
        }
        if (modifiers == Qt::ControlModifier && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
            run_primary_action(state_, state_.projects.get());
            return true;
        }
        if (modifiers == Qt::NoModifier && key.key() == Qt::Key_Escape) {
            close_find_dialog(state_);
            return true;
        }
        // False hands the key on to the editor, so ordinary typing, caret movement and plain Enter
        // remain Scintilla's work.
        return false;
    }

private:
    // The two field kinds share all the code of this class and differ in the cells that cell() and
    // history() pick, in the kind passed to the checks and in clearing the last match, which
    // concerns the find text alone.
    Signal<std::string>& cell() {
        FindSignals& cells = find_cells(state_);
        return kind_ == SearchField::find_what ? cells.find_text : cells.replace_text;
    }
    Signal<std::vector<std::string>>& history() {
        FindSignals& cells = find_cells(state_);
        return kind_ == SearchField::find_what ? cells.find_history : cells.replace_history;
    }

    // Puts a value in without treating it as typing. setText() emits textChanged before it
    // returns, so holding suppress_ around the call is enough to keep sync_from_editor() out;
    // without it each load would be checked and written back to the cell it came from. The caret
    // ends up after the last character.
    void load(const std::string& value) {
        suppress_ = true;
        editor_->setText(QString::fromStdString(value));
        editor_->SendScintilla(Sci::SCI_DOCUMENTEND);
        suppress_ = false;
    }

    void sync_from_editor() {
        if (suppress_) return;
        const std::string value = editor_->text().toStdString();
        const auto checked = validate_search_field(value, kind_);
        // The remembered match belongs to the old find text, so it is cleared together with the
        // new value. Doing both in one batch keeps an effect that reads both, such as the match
        // counter's, from running in between with new text and an old match. Replacement text does
        // not affect where matches lie and leaves the match alone.
        if (checked) {
            batch([&] {
                cell().set(value);
                if (kind_ == SearchField::find_what) find_cells(state_).last_search_match.set(std::nullopt);
            });
            return;
        }
        set_status_text(state_, fmt_search_field_error(checked.error()));
        // The refused text cannot be undone on the spot, since this runs inside the editor's own
        // change signal. The deferred step puts back the last accepted value, which is still in
        // the cell: if the cell holds "ab" and the edit is refused, the field shows "ab" again.
        // The guarded pointer covers a dialog that was deleted in the meantime.
        QPointer<SearchFieldView> self(this);
        state_.deferred().schedule(DeferredKind::convert_field_escapes, [self] {
            if (self) self->load(self->cell().peek());
        });
    }

    // Works out the text the paste would produce, checks it, and touches the editor only when
    // everything has passed. A refusal therefore leaves text and selection as they were and just
    // sets a status message.
    void paste() {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QString pasted_text = clipboard ? clipboard->text() : QString();
        if (pasted_text.isEmpty()) {
            set_status_text(state_, "The clipboard does not contain readable text");
            return;
        }
        // The result below is computed as an insertion that replaces one selection. Overtype mode
        // or several carets would give a different text from the one checked, so both are turned
        // away first.
        if (editor_->SendScintilla(Sci::SCI_GETOVERTYPE) != 0) {
            set_status_text(state_, "Search fields require insert mode");
            return;
        }
        if (editor_->SendScintilla(Sci::SCI_GETSELECTIONS) != 1) {
            set_status_text(state_, "Search-field paste supports one caret or selection");
            return;
        }
        // Scintilla counts positions in UTF-8 bytes, so the ranges are applied to byte strings and
        // not to QStrings. An "é" before the caret, for example, moves the position by 2.
        const std::string value = editor_->text().toStdString();
        const std::string pasted = pasted_text.toStdString();
        const auto start = static_cast<std::size_t>(editor_->SendScintilla(Sci::SCI_GETSELECTIONSTART));
        const auto end = static_cast<std::size_t>(editor_->SendScintilla(Sci::SCI_GETSELECTIONEND));
        const auto refuse = [&](const SearchFieldError& error) {
            set_status_text(state_, fmt_search_field_error(error));
        };
        // The current text is checked too, because the editor may still show a refused text that
        // waits for its deferred reset. The pasted piece is checked next on its own, so that its
        // error is about the clipboard's text and not about the combination.
        if (const auto checked = validate_search_field(value, kind_); !checked) return refuse(checked.error());
        if (const auto checked = validate_search_field(pasted, kind_); !checked) return refuse(checked.error());
        // In "a\r\nb" position 2 lies between '\r' and '\n' and is refused, while 1 and 3 are
        // fine. Text inserted at 2 would split one line end into two separate characters.
        const auto inside_crlf = [&](std::size_t at) {
            return at > 0 && at < value.size() && value[at - 1] == '\r' && value[at] == '\n';
        };
        // Both ends must lie within the text, in order, and on the first byte of a character.
        // Testing the size first also protects the boundary checks and the substr() calls below
        // from positions past the end.
        if (end > value.size() || start > end || !is_utf8_boundary(value, start) || !is_utf8_boundary(value, end) ||
            inside_crlf(start) || inside_crlf(end)) {
            return refuse(SearchFieldError{SearchFieldErrorKind::invalid_edit_range, kind_, 0});
        }
        // Two valid pieces can still make an invalid whole, so the combination is checked as well.
        // With "abcd", bytes 1 to 3 selected and "X" pasted, the text checked is "a" + "X" + "d" =
        // "aXd".
        const std::string result = value.substr(0, start) + pasted + value.substr(end);
        if (const auto checked = validate_search_field(result, kind_); !checked) return refuse(checked.error());
        // The cell is not written here: the edit makes the editor emit textChanged, and
        // sync_from_editor() stores the new text on that path like any typed change.
        type_text(*editor_, pasted);
        if (kind_ == SearchField::find_what) find_cells(state_).last_search_match.set(std::nullopt);
    }

    bool open_list() {
        // Works on a copy of the history and refuses to open when it is empty; callers use the
        // result to tell whether the key did anything. The items are rebuilt at each opening, so
        // row numbers match the history as it was at that moment.
        const std::vector<std::string> entries = history().peek();
        if (entries.empty()) return false;
        if (before_open) before_open();
        list_->clear();
        for (const std::string& entry : entries) {
            auto* item = new QListWidgetItem(qt(history_entry_display_text(entry, kind_ == SearchField::replace_with)));
            list_->addItem(item);
        }
        // The entry equal to the current text is preselected, or the first one if there is none.
        // Entries are compared in full, not by their display text, which may differ.
        const auto current = std::ranges::find(entries, cell().peek());
        list_->setCurrentRow(current == entries.end() ? 0 : static_cast<int>(current - entries.begin()));
        // At most 8 rows of 27 pixels are shown, plus 2 for the frame: 3 entries give 83 and 20
        // entries give 218, with the rest reached by scrolling.
        list_->setFixedHeight(static_cast<int>(std::min<std::size_t>(entries.size(), 8)) * 27 + 2);
        // The list is a child of the dialog, so the point just below this field has to be
        // translated into the dialog's coordinates. raise() is needed because widgets created
        // after the list would otherwise be painted over it.
        list_->move(mapTo(list_->parentWidget(), QPoint(0, 86)));
        list_->raise();
        list_->show();
        return true;
    }
    void toggle_list() {
        if (list_open()) {
            close_list();
        } else {
            (void)open_list();
        }
    }
    // Serves both a mouse click and Enter. The list closes whatever the outcome. The history is
    // read again and the index tested against it, since it may have become shorter while the list
    // was open. Only the cell is set; the effect in the constructor carries the value into the
    // editor.
    void choose(std::size_t index) {
        const std::vector<std::string> entries = history().peek();
        close_list();
        if (index >= entries.size()) return;
        batch([&] {
            cell().set(entries[index]);
            if (kind_ == SearchField::find_what) find_cells(state_).last_search_match.set(std::nullopt);
        });
    }

    AppState& state_;
    SearchField kind_;
    // These pointers do not own anything: Qt deletes the widgets with their parents. The list's
    // parent is the dialog and the placeholder's is the editor's viewport; the others sit directly
    // under this field.
    QsciScintilla* editor_ = nullptr;
    QPushButton* history_button_ = nullptr;
    QLabel* placeholder_ = nullptr;
    PlainLabel* hint_ = nullptr;
    QListWidget* list_ = nullptr;
    // True just while load() replaces the text, to tell a change made by the program from typing.
    bool suppress_ = false;
};

// The callback may stay empty for buttons whose clicks the caller connects itself, such as the
// project panels and the transparency options. The name is copied into a QString, so a temporary
// string is fine as the argument.
QPushButton* option_button(QWidget* parent, const char* name, std::function<void()> choose = {}) {
    QPushButton* button = make_choice_button(*parent, std::move(choose));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// An on/off option drawn as "● name" / "○ name"; a click inverts its cell.
QPushButton* toggle_option(QWidget* parent, const char* name, std::string_view label, Signal<bool>& cell) {
    // The click writes only the cell, and the effect below redraws the caption, so a change made
    // elsewhere shows as well. The label is copied into that effect because the view passed in may
    // not live as long as the button.
    QPushButton* button = option_button(parent, name, [&cell] { cell.set(!cell.peek()); });
    bind_effect(*button,
                [button, label = std::string(label), &cell] { button->setText(qt(option_label(cell.get(), label))); });
    return button;
}

// A tool window that belongs to the main window and deletes itself on closing, so a later opening
// needs a new one. Whatever must survive that is kept in the Find cells or the settings, not in
// members of this class.
class FindDialogWindow final : public QWidget {
public:
    explicit FindDialogWindow(AppState& state) : QWidget(state.main_window, Qt::Tool), state_(state) {
        setObjectName(QStringLiteral("find_dialog"));
        resize(find_dialog_width, find_dialog_height);
        FindSignals& cells = find_cells(state);
        auto* root = new QVBoxLayout(this);
        // The action buttons' names are no selectors: their looks are rules of the dialog's sheet,
        // the accent one more specific than the shared button look.
        bind_effect(*this, [this, &state] {
            const UiPalette palette = dialog_palette(state);
            apply_style(*this, style_themed_full_size_gap_9_pad_12_bg_text_color_border(palette));
            // arg() fills the lowest numbered marker that is left, so this call puts in the
            // property name for %1 and leaves %2 open. The later calls fill %2 with "false" or
            // "true", giving one selector for ordinary buttons and one for the accent button.
            const QString action = QStringLiteral("#find_dialog QPushButton[%1=\"true\"][primary=\"%2\"]")
                                       .arg(QLatin1String(button_marker_property));
            const auto look = [&palette](bool primary) {
                return style_button_outline_9().apply(style_accent_bar_32(palette, primary));
            };
            setStyleSheet(styleSheet() + sub_control_sheet(look(false), action.arg(QStringLiteral("false"))) +
                          sub_control_sheet(look(true), action.arg(QStringLiteral("true"))));
        });

        tabs_ = new QTabBar(this);
        tabs_->setObjectName(QStringLiteral("find_dialog_tabs"));
        tabs_->setDrawBase(false);
        tabs_->setExpanding(false);
        // The tabs are added in array order, which is what lets a tab index be used directly as an
        // array index.
        for (const FindDialogTab tab : shown_tabs) tabs_->addTab(qt(find_dialog_tab_label(tab)));
        bind_effect(*tabs_, [this, &state] {
            const UiPalette palette = dialog_palette(state);
            const QString tab = QStringLiteral("QTabBar#find_dialog_tabs::tab");
            tabs_->setStyleSheet(sub_control_sheet(style_page_tab_32(palette, false), tab + ":!selected") +
                                 sub_control_sheet(style_page_tab_32(palette, true), tab + ":selected") +
                                 QStringLiteral("QTabBar#find_dialog_tabs::tab { margin-right: 4px; }"));
        });
        // The strip: the five tabs centred in a full-width row.
        auto* strip = new QWidget(this);
        auto* strip_row = new QHBoxLayout(strip);
        strip_row->addWidget(tabs_);
        apply_style(*strip, style_full_width_centered_gap_4());
        root->addWidget(strip);
        // tabBarClicked comes from the mouse alone, unlike currentChanged, so the effect that sets
        // the current index from the tab cell does not come back here. Qt sends index -1 for a
        // click beside the tabs, hence the range test.
        connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
            if (index >= 0 && index < static_cast<int>(shown_tabs.size())) {
                switch_find_dialog_tab(state_, shown_tabs[static_cast<std::size_t>(index)]);
            }
        });

        auto* body = new QHBoxLayout;
        body->setSpacing(9);
        root->addLayout(body, 1);
        // The main column grows and may shrink to no width; the action column keeps its width.
        auto* main_widget = new QWidget(this);
        main_widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* main = new QVBoxLayout(main_widget);
        main->setContentsMargins(0, 0, 0, 0);
        main->setSpacing(9);
        body->addWidget(main_widget, 1);

        // Fields box.
        auto* fields_box = new QWidget(this);
        fields_box->setObjectName(QStringLiteral("fields_box"));
        auto* fields = new QVBoxLayout(fields_box);
        bind_style(*fields_box, [&state] { return style_themed_bg_border_color(dialog_palette(state)); });
        auto* find_row = new QHBoxLayout;
        find_row->setSpacing(8);
        find_row->addWidget(row_label("Find what:"), 0, Qt::AlignTop);
        find_field_ = new SearchFieldView(state, SearchField::find_what, this);
        find_row->addWidget(find_field_, 0, Qt::AlignTop);
        auto* counter = new QLabel(this);
        counter->setObjectName(QStringLiteral("match_counter"));
        counter->setTextFormat(Qt::PlainText);
        bind_style(*counter, [&state] { return style_min_width_72_hidden(page_of(find_cells(state))); });
        find_row->addWidget(counter, 0, Qt::AlignTop);
        find_row->addStretch(1);
        fields->addLayout(find_row);
        auto* replace_row_widget = new QWidget(this);
        replace_row_widget->setObjectName(QStringLiteral("replace_row"));
        auto* replace_row = new QHBoxLayout(replace_row_widget);
        replace_row->addWidget(row_label("Replace with:"), 0, Qt::AlignTop);
        bind_style(*replace_row_widget,
                   [&state] { return style_full_width_items_start_gap_8_hidden(page_of(find_cells(state))); });
        replace_field_ = new SearchFieldView(state, SearchField::replace_with, this);
        replace_row->addWidget(replace_field_, 0, Qt::AlignTop);
        replace_row->addStretch(1);
        fields->addWidget(replace_row_widget);
        // Assigned once both fields exist. Each field closes the other's list before opening its
        // own, as both lists lie over the same area of the dialog.
        find_field_->before_open = [this] { replace_field_->close_list(); };
        replace_field_->before_open = [this] { find_field_->close_list(); };
        // The rows of the file tabs.
        // Each row shows on the pages its style names.
        const auto file_row = [this, fields, &state](const char* name, const char* label,
                                                     Style (*style)(std::uint8_t)) {
            auto* widget = new QWidget(this);
            widget->setObjectName(QString::fromLatin1(name));
            auto* row = new QHBoxLayout(widget);
            row->addWidget(row_label(label));
            fields->addWidget(widget);
            bind_style(*widget, [&state, style] { return style(page_of(find_cells(state))); });
            return row;
        };
        QHBoxLayout* directory = file_row("directory_row", "Directory:", style_full_width_centered_gap_8_hidden);
        directory->addWidget(
            text_input(state, this, "search_directory", "Folder to search", style_field_360, cells.search_directory));
        auto* browse = new QPushButton(QStringLiteral("Browse\u2026"), this);
        browse->setObjectName(QStringLiteral("Find in Files: Browse\u2026"));
        browse->setAutoDefault(false);
        mark_as_button(*browse);
        connect(browse, &QPushButton::clicked, this, [this] { choose_search_folder(state_); });
        directory->addWidget(browse);
        directory->addStretch(1);
        QHBoxLayout* filters = file_row("filters_row", "Filters:", style_full_width_centered_gap_8_hidden_v2);
        filters->addWidget(
            text_input(state, this, "search_filters", "*.rs;*.md", style_field_360, cells.search_filters));
        QPushButton* subfolders = option_button(this, "search_subfolders");
        connect(subfolders, &QPushButton::clicked, subfolders,
                [&cells] { cells.search_subfolders.set(!cells.search_subfolders.peek()); });
        bind_effect(*subfolders, [subfolders, &cells] {
            subfolders->setText(
                QString::fromStdString(active_toggle_label("In all subfolders", cells.search_subfolders.get())));
        });
        // This button sits in the filters row but has a visibility rule of its own, so the row can
        // be shown on a page where the subfolder option is not.
        bind_style(*subfolders, [&state] { return style_shown_on_find_in_files(page_of(find_cells(state))); });
        filters->addWidget(subfolders);
        filters->addStretch(1);
        QHBoxLayout* exclude = file_row("exclude_row", "Exclude folders:", style_full_width_centered_gap_8_hidden);
        exclude->addWidget(text_input(state, this, "search_excluded_folders", ".git;target;node_modules;Program Files",
                                      style_field_520, cells.search_excluded_folders));
        exclude->addStretch(1);
        QHBoxLayout* folder_options = file_row("folder_options_row", "", style_full_width_centered_gap_6_hidden);
        folder_options->addWidget(
            toggle_option(this, "respect_gitignore", "Respect nested .gitignore", cells.respect_gitignore));
        folder_options->addWidget(
            toggle_option(this, "skip_binary_files", "Skip binary files", cells.skip_binary_files));
        folder_options->addStretch(1);
        QHBoxLayout* projects = file_row("projects_row", "Projects:", style_full_width_centered_gap_6_hidden_v2);
        // The index runs from 0 to 2 and addresses both the choices and the project workspaces,
        // while names and captions count from 1: i = 0 gives "project_panel_1" and "Project Panel
        // 1". The callbacks capture it by value because they outlive the loop.
        for (std::size_t i = 0; i < 3; ++i) {
            QPushButton* choice =
                option_button(this, QStringLiteral("project_panel_%1").arg(i + 1).toLatin1().constData());
            connect(choice, &QPushButton::clicked, choice, [this, &cells, i] {
                // The whole set of choices lives in one cell, so it is copied, changed at one
                // place and stored back. Changing an element in place would notify nobody.
                auto choices = cells.project_panel_choices.peek();
                // A panel without files cannot be turned on. A click on it clears a choice that
                // may remain from when it had files, and the status line says why nothing was
                // selected.
                if (project_file_count(i) == 0) {
                    choices[i] = false;
                    set_status_text(state_, fmt::format("Project Panel {} contains no files", i + 1));
                } else {
                    choices[i] = !choices[i];
                }
                cells.project_panel_choices.set(choices);
            });
            bind_effect(*choice, [this, choice, &cells, i] {
                (void)cells.tab.get();
                // The project lists are plain data, so reading the tab cell just above is what
                // makes this effect count the files again when the user changes tabs. A panel with
                // 0 files is drawn as off whatever its stored choice says.
                const std::size_t count = project_file_count(i);
                const bool on = count > 0 && cells.project_panel_choices.get()[i];
                choice->setText(qt(option_label(on, fmt::format("Project Panel {} ({})", i + 1, count))));
            });
            projects->addWidget(choice);
        }
        projects->addStretch(1);
        main->addWidget(fields_box);

        // Options box.
        auto* options_box = new QWidget(this);
        options_box->setObjectName(QStringLiteral("options_box"));
        auto* options = new QVBoxLayout(options_box);
        bind_style(*options_box, [&state] { return style_themed_bg_border_color(dialog_palette(state)); });
        auto* line1 = new QHBoxLayout;
        line1->setSpacing(6);
        QPushButton* backward =
            toggle_option(this, "backward_direction", "Backward direction", cells.backward_direction);
        QPushButton* whole_word = toggle_option(this, "whole_word", "Match whole word only", cells.whole_word);
        QPushButton* match_case = toggle_option(this, "match_case", "Match case", cells.match_case);
        for (QPushButton* button : {backward, whole_word, match_case}) line1->addWidget(button);
        bind_style(*backward, [&state] { return style_shown_on_find_replace(page_of(find_cells(state))); });
        line1->addStretch(1);
        auto* line2 = new QHBoxLayout;
        line2->setSpacing(6);
        QPushButton* wrap = toggle_option(this, "wrap_around", "Wrap around", cells.wrap_around);
        QPushButton* in_selection = toggle_option(this, "in_selection", "In selection", cells.in_selection);
        QPushButton* bookmark = toggle_option(this, "bookmark_line", "Bookmark line", cells.bookmark_line);
        for (QPushButton* button : {wrap, in_selection, bookmark}) line2->addWidget(button);
        bind_style(*wrap, [&state] { return style_hidden_in_file_pages(page_of(find_cells(state))); });
        bind_style(*in_selection, [&state] { return style_shown_on_find_replace(page_of(find_cells(state))); });
        bind_style(*bookmark, [&state] { return style_shown_on_mark(page_of(find_cells(state))); });
        line2->addStretch(1);
        auto* line3 = new QHBoxLayout;
        line3->setSpacing(6);
        line3->addWidget(new QLabel(QStringLiteral("Search mode:"), this));
        const std::array<std::pair<SearchMode, const char*>, 3> modes = {std::pair{SearchMode::normal, "Normal"},
                                                                         {SearchMode::extended, "Extended"},
                                                                         {SearchMode::regex, "Regular expression"}};
        for (const auto& [mode, name] : modes) {
            // The three modes share one cell and need no button group: a click stores the mode,
            // and the effects of all three buttons redraw, so the earlier choice goes off by
            // itself. The name behind data() is read as a C string and so has to end in NUL.
            QPushButton* choice =
                option_button(this, search_mode_name(mode).data(), [&cells, mode] { cells.search_mode.set(mode); });
            bind_effect(*choice, [choice, &cells, mode, name] {
                choice->setText(qt(option_label(cells.search_mode.get() == mode, name)));
            });
            line3->addWidget(choice);
        }
        QPushButton* dot = toggle_option(this, "dot_matches_newline", ". matches newline", cells.dot_matches_newline);
        line3->addWidget(dot);
        line3->addStretch(1);
        auto* description = new QLabel(this);
        description->setObjectName(QStringLiteral("mode_description"));
        description->setWordWrap(true);
        apply_style(*description, style_full_width_font_10());
        auto* line4 = new QHBoxLayout;
        line4->setSpacing(6);
        QPushButton* transparency = option_button(this, "transparency");
        QPushButton* losing_focus = option_button(this, "transparency_on_losing_focus");
        QPushButton* always = option_button(this, "transparency_always");
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("transparency_slider"));
        // The slider works on its own scale of 0 to 100, while the stored alpha is kept between 20
        // and 200. alpha_from_slider() and slider_from_alpha() convert between the two, so neither
        // number may be used in place of the other.
        slider->setRange(0, 100);
        apply_style(*slider, style_width_145_height_22());
        auto* opacity = new QLabel(this);
        opacity->setObjectName(QStringLiteral("opacity_label"));
        opacity->setFixedWidth(82);
        for (QWidget* widget : std::initializer_list<QWidget*>{transparency, losing_focus, always, slider, opacity}) {
            line4->addWidget(widget);
        }
        line4->addStretch(1);
        options->addLayout(line1);
        options->addLayout(line2);
        // The mode line and its description under it.
        auto* mode_lines = new QVBoxLayout;
        mode_lines->setSpacing(3);
        mode_lines->addLayout(line3);
        mode_lines->addWidget(description);
        options->addLayout(mode_lines);
        options->addLayout(line4);
        main->addWidget(options_box);
        main->addStretch(1);

        connect(transparency, &QPushButton::clicked, this,
                [this] { change_transparency([](SearchTransparencyPreferences& t) { t.enabled = !t.enabled; }); });
        connect(losing_focus, &QPushButton::clicked, this, [this] {
            change_transparency(
                [](SearchTransparencyPreferences& t) { t.mode = SearchTransparencyMode::on_losing_focus; });
        });
        connect(always, &QPushButton::clicked, this, [this] {
            change_transparency([](SearchTransparencyPreferences& t) { t.mode = SearchTransparencyMode::always; });
        });
        connect(slider, &QSlider::valueChanged, this, [this](int value) {
            // setValue() emits valueChanged as well. Without this test the effect that shows a
            // stored alpha would send it back through the conversion and save the settings,
            // although the user had not moved anything.
            if (syncing_slider_) return;
            change_transparency([value](SearchTransparencyPreferences& t) { t.alpha = alpha_from_slider(value); });
        });

        // Action column.
        auto* actions = new QVBoxLayout;
        actions->setSpacing(9);
        auto* title = new QLabel(this);
        title->setObjectName(QStringLiteral("actions_title"));
        title->setWordWrap(true);
        QFont title_font = title->font();
        title_font.setPointSize(14);
        title_font.setBold(true);
        title->setFont(title_font);
        auto* hint =
            new QLabel(QStringLiteral("Enter inserts a field line; Ctrl+Enter runs the primary action."), this);
        hint->setWordWrap(true);
        apply_style(*hint, style_full_width_font_10());
        auto* heading = new QVBoxLayout;
        heading->setSpacing(2);
        heading->addWidget(title);
        heading->addWidget(hint);
        actions->addLayout(heading);
        auto* action_widget = new QWidget(this);
        action_widget->setObjectName(QStringLiteral("action_column"));
        action_widget->setLayout(actions);
        bind_style(*action_widget,
                   [&state] { return style_themed_width_214_height_gap_9_pad_10_bg_border(dialog_palette(state)); });
        body->addWidget(action_widget);

        // The actions are captureless lambdas, which turn into plain function pointers. They take
        // the whole state, and it converts to the narrower access parts that the commands ask for;
        // that is why some calls pass the state two or three times.
        struct Action {
            FindDialogTab tab;
            const char* label;
            void (*run)(AppState&);
        };
        // Order counts in this table: the buttons of a tab appear from top to bottom as listed,
        // and the first one gets the accent look. It has to be the action run_primary_action()
        // starts for that tab. The project panels are looked up at the click, not when the dialog
        // is built.
        const Action buttons[] = {
            {FindDialogTab::find, "Find Next", [](AppState& state) { find_next_from_dialog(state); }},
            {FindDialogTab::find, "Count", [](AppState& state) { count_matches(state); }},
            {FindDialogTab::find, "Find All in Current Document",
             [](AppState& state) { find_all_in_documents(state, false); }},
            {FindDialogTab::find, "Find All in All Opened Documents",
             [](AppState& state) { find_all_in_documents(state, true); }},
            {FindDialogTab::replace, "Find Next", [](AppState& state) { find_next_from_dialog(state); }},
            {FindDialogTab::replace, "Replace", [](AppState& state) { replace_current_match(state, state, state); }},
            {FindDialogTab::replace, "Replace All",
             [](AppState& state) { replace_all_in_document(state, state, state); }},
            {FindDialogTab::replace, "Replace All in All Opened Documents",
             [](AppState& state) { replace_all_in_open_documents(state, state); }},
            {FindDialogTab::find_in_files, "Find All", [](AppState& state) { start_find_in_files(state); }},
            {FindDialogTab::find_in_files, "Replace in Files\u2026",
             [](AppState& state) { replace_in_files_command(state); }},
            {FindDialogTab::find_in_files, "Cancel search", [](AppState& state) { cancel_file_search(state); }},
            {FindDialogTab::find_in_projects, "Find All",
             [](AppState& state) { start_find_in_projects(state, state.projects.get()); }},
            {FindDialogTab::find_in_projects, "Replace in Projects\u2026",
             [](AppState& state) { replace_in_projects_command(state, state.projects.get()); }},
            {FindDialogTab::find_in_projects, "Cancel search", [](AppState& state) { cancel_file_search(state); }},
            {FindDialogTab::mark, "Mark All", [](AppState& state) { mark_all_matches(state); }},
            {FindDialogTab::mark, "Clear all marks", [](AppState& state) { clear_all_marks(state); }},
            {FindDialogTab::mark, "Copy Marked Text", [](AppState& state) { copy_marked_lines(state); }},
        };
        // One group per tab, shown on its tab only.
        const std::pair<FindDialogTab, Style (*)(std::uint8_t)> groups[] = {
            {FindDialogTab::find, style_full_width_gap_7_hidden_v3},
            {FindDialogTab::replace, style_full_width_gap_7_hidden_v4},
            {FindDialogTab::find_in_files, style_full_width_gap_7_hidden_v5},
            {FindDialogTab::find_in_projects, style_full_width_gap_7_hidden},
            {FindDialogTab::mark, style_full_width_gap_7_hidden_v2},
        };
        for (const auto& [tab, group_style] : groups) {
            auto* group = new QWidget(this);
            group->setObjectName(qt(find_dialog_tab_label(tab)) + QStringLiteral(" group"));
            auto* column = new QVBoxLayout(group);
            // Reset for each group, so every tab gets exactly one accent button. The property is
            // set before the button is first shown, when the dialog's sheet picks its look by it.
            bool primary = true;
            for (const Action& action : buttons) {
                if (action.tab != tab) continue;
                // A caption longer than the column wraps rather than being cut.
                auto* button = new WrapButton(QString::fromUtf8(action.label), group);
                button->setAutoDefault(false);
                mark_as_button(*button);
                // The tab's label goes in front because captions repeat: "Find All" and "Cancel
                // search" each exist on two tabs and would otherwise share an object name.
                button->setObjectName(qt(find_dialog_tab_label(tab)) + QStringLiteral(": ") +
                                      QString::fromUtf8(action.label));
                // The first button of each group is the tab's primary action, in the accent look.
                button->setProperty("primary", primary);
                button->setMinimumHeight(32);
                primary = false;
                // The function pointer is copied into the callback. The table is a local of this
                // constructor, so a reference to its entry would dangle by the time of the first
                // click.
                connect(button, &QPushButton::clicked, this, [this, run = action.run] { run(state_); });
                column->addWidget(button);
            }
            bind_style(*group, [&state, group_style] { return group_style(page_of(find_cells(state))); });
            actions->addWidget(group);
        }
        auto* file_status = new QLabel(this);
        file_status->setObjectName(QStringLiteral("file_search_status"));
        file_status->setTextFormat(Qt::PlainText);
        file_status->setWordWrap(true);
        bind_text(*file_status, [&cells] { return qt(cells.file_search_status.get()); });
        bind_style(*file_status, [&state] {
            const std::uint8_t page = page_of(find_cells(state));
            return style_full_width_min_height_30_font_10_pad_x_2().hide_when(page != find_page::find_in_files &&
                                                                              page != find_page::find_in_projects);
        });
        actions->addWidget(file_status);
        // The stretching spacer takes the free height, which keeps the Close button at the bottom
        // whichever group is shown.
        actions->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
        auto* close_button = new QPushButton(QStringLiteral("Close"), this);
        close_button->setObjectName(QStringLiteral("find_dialog_close"));
        close_button->setAutoDefault(false);
        mark_as_button(*close_button);
        // Goes through QWidget::close(), so the button and the window frame's close control end in
        // the same closeEvent() with its saving and clearing up.
        connect(close_button, &QPushButton::clicked, this, &QWidget::close);
        actions->addWidget(close_button);

        // What the tab, the mode and the selection decide.
        bind_effect(*this, [this, &cells, title, backward, whole_word, in_selection, dot, description] {
            const FindDialogTab tab = cells.tab.get();
            const SearchMode mode = cells.search_mode.get();
            const QString label = qt(find_dialog_tab_label(tab));
            title->setText(label + QStringLiteral(" actions"));
            const auto index = std::ranges::find(shown_tabs, tab) - shown_tabs.begin();
            // A tab that is not in shown_tabs gives an index equal to the array's size; the bar
            // then keeps its selection instead of getting an invalid index.
            if (index < static_cast<std::ptrdiff_t>(shown_tabs.size())) tabs_->setCurrentIndex(static_cast<int>(index));
            // Backward search is off in regex mode, whole words work in normal mode alone, and the
            // newline option has a meaning only in regex mode. Just the buttons are disabled; the
            // cells keep their values, so the earlier choices are back when the mode returns.
            backward->setEnabled(mode != SearchMode::regex);
            whole_word->setEnabled(mode == SearchMode::normal);
            dot->setEnabled(mode == SearchMode::regex);
            description->setText(qt(search_mode_description(mode)));
            // In selection: a single selection on Find, a still valid remembered scope on Replace.
            (void)state_.cells().caret_revision.get();
            (void)state_.cells().active_document.get();
            (void)state_.cells().editor_revision.get();
            // The three discarded reads above subscribe this effect to the caret, the active
            // document and its edits. The selection and the document entries used below are
            // ordinary data, so without those reads the button would not follow a new selection.
            const auto scope = cells.replace_scope.get();
            bool enabled = false;
            if (tab == FindDialogTab::find) {
                enabled = active_selection_range(state_).has_value();
            } else if (tab == FindDialogTab::replace && scope) {
                const DocumentEntry* entry = state_.handles.document_store.find_document_entry(scope->document);
                // The remembered scope counts only for the active document and for the text
                // revision it was taken from, since any edit may have shifted its offsets. The
                // anchor can lie after the active end, hence the max: a scope from 40 back to 10
                // needs a text of at least 40 bytes.
                enabled = entry && state_.handles.document_store.active_id() == scope->document &&
                          entry->text_revision == scope->revision &&
                          std::max(scope->anchor, scope->active) <= entry->text.size();
            }
            in_selection->setEnabled(enabled);
        });
        bind_text(*counter, [&cells] { return qt(cells.counter_text.get()); });
        // The counter follows the query, the options, the last match and the active text.
        bind_effect(*counter, [this, &cells] {
            (void)cells.find_text.get();
            (void)cells.search_mode.get();
            (void)cells.match_case.get();
            (void)cells.whole_word.get();
            (void)cells.wrap_around.get();
            (void)cells.dot_matches_newline.get();
            (void)cells.last_search_match.get();
            (void)state_.cells().active_document.get();
            (void)state_.cells().editor_revision.get();
            (void)state_.cells().caret_revision.get();
            // The discarded reads above are the list of what triggers a new count. An added option
            // that changes what matches has to be read there too, or the counter would keep its
            // old number after a click on it.
            refresh_match_counter(state_);
        });
        // Title and opacity.
        bind_effect(*this, [this, &cells, transparency, losing_focus, always, slider, opacity] {
            const SearchTransparencyPreferences t = cells.transparency.get();
            const bool focused = cells.dialog_focused.get();
            setWindowTitle(qt(find_dialog_tab_label(cells.tab.get())) + QStringLiteral(" \u2014 Quillmark"));
            setWindowOpacity(find_dialog_opacity(t, focused));
            transparency->setText(qt(option_label(t.enabled, "Transparency")));
            losing_focus->setText(
                qt(option_label(t.mode == SearchTransparencyMode::on_losing_focus, "On losing focus")));
            always->setText(qt(option_label(t.mode == SearchTransparencyMode::always, "Always")));
            for (QWidget* widget : std::initializer_list<QWidget*>{losing_focus, always, slider}) {
                widget->setEnabled(t.enabled);
            }
            // setValue() emits its signal before it returns, so raising the flag for just this
            // call is enough to tell this update from a drag of the slider.
            syncing_slider_ = true;
            slider->setValue(slider_from_alpha(t.alpha));
            syncing_slider_ = false;
            opacity->setText(qt(opacity_label_text(t.alpha)));
        });
    }

    [[nodiscard]] SearchFieldView& find_field() { return *find_field_; }
    // Where the opening put the window. moveEvent() compares against it, so it has to be set
    // before move() is called; otherwise the computed position would be stored as if the user had
    // chosen it.
    QPoint placement;
    void close_lists() {
        find_field_->close_list();
        replace_field_->close_list();
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::ActivationChange) return;
        const bool active = isActiveWindow();
        // Qt sends ActivationChange both for gaining and for losing the activation, so the current
        // state is asked for here. The cell drives the opacity effect, which can make the dialog
        // more transparent while it is in the background.
        find_cells(state_).dialog_focused.set(active);
        if (active) focus_find_field_later();
    }

    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        // The placement of the opening is no move of the user's.
        if (!isVisible() || pos() == placement) return;
        const SearchDialogPosition position{window_coordinate(pos().x()), window_coordinate(pos().y())};
        auto& stored = state_.handles.settings.settings.search_window_position;
        if (stored == position) return;
        // The position is stored in memory at once, so another save that happens to come first
        // already includes it. Only the write to disk waits.
        stored = position;
        FindSignals& cells = find_cells(state_);
        cells.move_generation.update([](std::uint64_t& value) { ++value; });
        // Each move takes a new number and hands it to its deferred step. After three moves
        // numbered 5, 6 and 7, the steps for 5 and 6 find 7 in the cell and do nothing, and the
        // last one writes.
        const std::uint64_t generation = cells.move_generation.peek();
        // A burst of moves writes the settings once, after the last.
        state_.deferred().schedule(DeferredKind::find_dialog_move, [&state = state_, generation] {
            // The callback holds the application state and not this window, so the position is
            // still saved if the dialog has been closed and deleted before the timer fires.
            if (find_cells(state).move_generation.peek() == generation) persist_settings_and_report(state);
        });
    }

    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        FindSignals& cells = find_cells(state_);
        // The shared pointer tells whether this window is still the current dialog. It is cleared
        // below, so a second close event stops here and does not save, move the focus or schedule
        // the deletion again.
        if (state_.cells().find_window.peek() != this) return;
        close_lists();
        // Grouped so that no effect sees a half-closed dialog, for instance a cleared pointer
        // while dialog_open is still true.
        batch([&] {
            state_.cells().find_window.set(nullptr);
            cells.dialog_open.set(false);
            cells.dialog_focused.set(false);
        });
        // Whatever closed it, the folder filters typed or chosen are kept, searched or not.
        (void)store_file_search_filters(find_cells(state_), state_.handles.settings.settings);
        // Saving comes after the filters were stored, so one write covers both. The result is kept
        // because the "hidden" message at the end is shown only when the save succeeded.
        const bool saved = persist_settings(state_);
        // The window is activated before the editor gets the focus, so that typing continues in
        // the document as soon as the dialog is gone.
        if (state_.main_window) state_.main_window->activateWindow();
        refocus_active_editor(state_);
        if (saved) set_status_text(state_, std::string(find_dialog_tab_label(cells.tab.peek())) + " hidden");
        // A plain delete would destroy the window while its own event handler is still running.
        // deleteLater() waits until control is back in the event loop.
        deleteLater();
    }

private:
    // Returns 0 when the project panels do not exist, which the panel buttons treat like an empty
    // panel. The panel must be a valid workspace index; callers pass 0 to 2. The file list is
    // collected anew at each call, so the result is always current.
    [[nodiscard]] std::size_t project_file_count(std::size_t panel) const {
        if (!state_.projects) return 0;
        return collect_project_files(state_.projects->workspaces[panel].projects).size();
    }

    // The labels before the fields: one width for all of them, at least 82 and as wide as the
    // widest text, so the fields line up and no label is cut.
    QLabel* row_label(const char* text) {
        // An empty text is allowed: the folder options row passes one, and the blank label still
        // takes the common width, so its buttons line up with the fields above.
        auto* label = new QLabel(QString::fromLatin1(text), this);
        row_labels_.push_back(label);
        // Each new label can widen those made before it. If the widths so far are 82 and the new
        // text needs 95, all labels are set to 95. sizeHint() reports what the text needs and not
        // the fixed width set earlier, so the measuring stays right on later calls.
        int width = 82;
        for (const QLabel* each : row_labels_) width = std::max(width, each->sizeHint().width());
        for (QLabel* each : row_labels_) each->setFixedWidth(width);
        return label;
    }

    // The activation is still being processed when this is called, and Qt may yet move the focus
    // itself, so the field takes it afterwards. By then the dialog may be hidden or deleted, which
    // is why both are tested.
    void focus_find_field_later() {
        QPointer<FindDialogWindow> self(this);
        state_.deferred().schedule(DeferredKind::focus_view_later, [self] {
            if (self && self->isVisible()) self->find_field_->editor().setFocus();
        });
    }

    template <class Change>
    void change_transparency(Change change) {
        // The one way in for changes to the transparency. It starts from the cell's value and
        // applies the caller's change to a copy, so the fields the change does not mention are
        // carried over.
        SearchTransparencyPreferences t = find_cells(state_).transparency.peek();
        change(t);
        // Applied after the change, so no caller can store a value outside the range: 5 becomes 20
        // and 250 becomes 200.
        t.alpha = std::clamp<std::uint8_t>(t.alpha, 20, 200);
        // The settings are updated before the cell, so effects run by the set() already find both
        // in agreement. One of them moves the slider, and syncing_slider_ keeps that from calling
        // back into this function. The write to disk comes last.
        state_.handles.settings.settings.search_transparency = t;
        find_cells(state_).transparency.set(t);
        persist_settings_and_report(state_);
    }

    AppState& state_;
    QTabBar* tabs_ = nullptr;
    SearchFieldView* find_field_ = nullptr;
    SearchFieldView* replace_field_ = nullptr;
    // Kept so that row_label() can widen the earlier labels. The labels are children of the dialog
    // and live as long as it does.
    std::vector<QLabel*> row_labels_;
    bool syncing_slider_ = false;
};

std::vector<ScreenRect> monitor_rects() {
    std::vector<ScreenRect> rects;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The available geometry leaves out task bars and docks. The far edges are computed as
        // start plus size because QRect::right() is one less: for left 0 and width 1920 it gives
        // 1919, while this gives 1920.
        const QRect r = screen->availableGeometry();
        rects.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return rects;
}

}  // namespace

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const FindDialogTab> find_dialog_tabs() { return shown_tabs; }

bool find_dialog_tab_available(FindDialogTab tab) { return std::ranges::find(shown_tabs, tab) != shown_tabs.end(); }

// Returns the dialog placed but not yet shown; the caller has to show it and register it as the
// find window, since closeEvent() skips its clearing up for an unregistered one. The main window
// owns it if there is one; without it the position is computed with no main rectangle.
QWidget* build_find_dialog(AppState& state) {
    auto* window = new FindDialogWindow(state);
    std::optional<ScreenRect> main;
    if (state.main_window) {
        const QRect frame = state.main_window->frameGeometry();
        main = ScreenRect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    }
    const std::vector<ScreenRect> monitors = monitor_rects();
    // The stored position is only a wish: the main window's frame and the monitors' usable areas
    // go in as well, so the point can be chosen for the screens that are connected now.
    const ScreenPoint point =
        find_dialog_position(state.handles.settings.settings.search_window_position, main, monitors, std::nullopt);
    window->placement = QPoint(point.x, point.y);
    window->move(window->placement);
    // The field holds the focus from the first activation on: keys typed at once reach it rather
    // than the dialog's first button, before the deferred focus comes.
    window->find_field().editor().setFocus();
    return window;
}

}  // namespace quillmark::app
