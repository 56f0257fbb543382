/*
 * Edits the print preferences as drafts with a live preview and stores them once Apply accepts
 * them. open_page_setup fills the drafts in PrintState and then builds the one window; its
 * controls write to those drafts and call refresh, which reruns the updaters the controls
 * registered and redraws the message, the page box and the summary. The drafts are plain values
 * that announce nothing, so code that changes them has to call refresh itself. Theme switches
 * arrive separately, through bindings that read the settings revision.
 */
#include "printing/page_setup_window.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "printing/print_commands.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/ui/page_setup_styles.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

// Passes the length explicitly, because a string_view need not end in a null byte.
QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Holds only widgets and their updaters. The drafts, the message and the pointer to the open
// window live in PrintState, so they must be in place before the constructor runs its first
// refresh.
class PageSetupWindow final : public QWidget {
public:
    explicit PageSetupWindow(AppState& state) : QWidget(state.main_window, Qt::Tool), state_(state) {
        // Closing deletes the window, so Cancel, Escape and a successful Apply all end its life,
        // and the next opening builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("page_setup_window"));
        setWindowTitle(QStringLiteral("Page Setup"));
        resize(860, 650);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(styled_label("Page Setup", style_page_setup_title()));
        layout->addWidget(themed_label("Configure the page before previewing or printing the active document.",
                                       [](const UiPalette& p) { return style_page_setup_subtitle(p); }));

        auto* spacer = new QWidget(this);
        spacer->setObjectName(QStringLiteral("page_setup_spacer"));
        apply_style(*spacer, style_page_setup_spacer());
        layout->addWidget(spacer);

        auto* columns_row = new QWidget(this);
        columns_row->setObjectName(QStringLiteral("page_setup_columns"));
        auto* columns = new QHBoxLayout(columns_row);
        auto* left_column = new QWidget(columns_row);
        left_column->setObjectName(QStringLiteral("page_setup_left_column"));
        auto* left = new QVBoxLayout(left_column);
        apply_style(*left_column, style_page_setup_left_column());
        columns->addWidget(left_column);

        QVBoxLayout& paper = section(*left, "Paper");
        QHBoxLayout& size = row(paper);
        size.addWidget(styled_label("Size", style_page_setup_row_label()));
        // The two paper buttons share one draft field. Choosing A4 overwrites letter, and the
        // refresh that follows moves the mark from one label to the other.
        choice(
            size, "Letter", [](PageSetupDrafts& d) { return d.paper == PageFormat::letter; },
            [](PageSetupDrafts& d) { d.paper = PageFormat::letter; });
        choice(
            size, "A4", [](PageSetupDrafts& d) { return d.paper == PageFormat::a4; },
            [](PageSetupDrafts& d) { d.paper = PageFormat::a4; });
        QHBoxLayout& orientation = row(paper);
        orientation.addWidget(styled_label("Orientation", style_page_setup_row_label()));
        choice(
            orientation, "Portrait", [](PageSetupDrafts& d) { return !d.landscape; },
            [](PageSetupDrafts& d) { d.landscape = false; });
        choice(
            orientation, "Landscape", [](PageSetupDrafts& d) { return d.landscape; },
            [](PageSetupDrafts& d) { d.landscape = true; });

        QVBoxLayout& margins = section(*left, "Margins");
        QHBoxLayout& vertical = row(margins);
        // The number fields are passed as pointers to string members, so a half-typed value such
        // as "1" on the way to "15" can stay in the draft without being parsed.
        number(vertical, "Top", "mm", "page_setup_margin_top", &PageSetupDrafts::margin_top);
        number(vertical, "Bottom", "mm", "page_setup_margin_bottom", &PageSetupDrafts::margin_bottom);
        QHBoxLayout& horizontal = row(margins);
        number(horizontal, "Left", "mm", "page_setup_margin_left", &PageSetupDrafts::margin_left);
        number(horizontal, "Right", "mm", "page_setup_margin_right", &PageSetupDrafts::margin_right);

        QVBoxLayout& text = section(*left, "Printed text");
        QHBoxLayout& sizes = row(text);
        number(sizes, "Font size", "pt", "page_setup_font_size", &PageSetupDrafts::font_size);
        number(sizes, "Tab width", "", "page_setup_tab_width", &PageSetupDrafts::tab_width);
        QHBoxLayout& toggles = row(text);
        toggle(toggles, "Line numbers", &PageSetupDrafts::line_numbers);
        toggle(toggles, "Wrap long lines", &PageSetupDrafts::wrap_long_lines);

        QVBoxLayout& templates = section(*left, "Header and footer");
        text_field(row(templates), "Header", "page_setup_header", &PageSetupDrafts::header);
        text_field(row(templates), "Footer", "page_setup_footer", &PageSetupDrafts::footer);
        PlainLabel* help = styled_label(
            "Variables: $(FILE_NAME), $(FULL_CURRENT_PATH), $(CURRENT_DIRECTORY), "
            "$(PAGE), $(TOTAL_PAGES), $(SHORT_DATE), $(LONG_DATE), $(TIME)",
            style_page_setup_note());
        help->setWordWrap(true);
        templates.addWidget(help);
        left->addStretch(1);

        // Creates page_, the header, body and footer labels and summary_, which refresh uses
        // without a null check; it must therefore run before the bind_effect at the end of the
        // constructor.
        columns->addWidget(build_preview());
        columns->addStretch(1);
        // After the columns: their own looks decide which of them fill the row's height.
        apply_style(*columns_row, style_page_setup_columns());
        layout->addWidget(columns_row, 1);

        // Starts empty; the first refresh fills it with the message or, when there is none, the
        // allowed ranges.
        message_ = themed_label(
            "", [](const UiPalette& p) { return style_page_setup_message(p); }, "page_setup_message");
        layout->addWidget(message_);

        auto* buttons = new QHBoxLayout;
        // Changes only the drafts, so the stored preferences stay as they are until Apply. The
        // message is set after load, because load clears it, and refresh comes last to show both.
        button(*buttons, "Restore defaults", style_button(), [this] {
            load(default_print_preferences());
            print().page_setup_message = std::string(page_setup_defaults_restored_text);
            refresh();
        });
        buttons->addStretch(1);
        button(*buttons, "Cancel", style_button(), [this] { close(); });
        themed(*button(*buttons, "Apply", Style{}, [this] { apply(); }),
               [](const UiPalette& p) { return style_accent_button_min_width(p, 92); });
        layout->addLayout(buttons);
        // Again after each theme switch: the page box takes the palette in force.
        bind_effect(*this, [this] { refresh(); });
    }

    // Replaces all drafts and drops the old message but does not redraw; the caller follows with
    // refresh.
    void load(const PrintPreferences& preferences) {
        print().drafts = page_setup_drafts(preferences);
        print().page_setup_message.clear();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only a bare Escape closes the window; with a modifier held, the key goes on to the
        // default handling.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // The pointer is cleared only if it still names this window, so closing an old window
        // cannot unregister a newer one.
        if (print().page_setup_window == this) print().page_setup_window = nullptr;
        QWidget::closeEvent(event);
        // Called while this object still exists: the deletion requested by WA_DeleteOnClose
        // follows only after the close event has been handled.
        on_tool_window_closed(state_, nullptr, this);
    }

private:
    // Looked up on each call rather than kept as a reference, so the state stays the single owner
    // of the drafts.
    PrintState& print() { return print_state(state_); }
    PageSetupDrafts& drafts() { return print().drafts; }

    // The palette of the theme in force; read inside a binding, a theme switch runs it again.
    UiPalette palette() {
        (void)state_.cells().settings_revision.get();
        return make_ui_palette(state_.handles.settings.settings.editor.theme);
    }

    // A look drawn from the palette: applied now and again after each theme switch, so the open
    // window follows the theme like the others.
    void themed(QWidget& widget, std::function<Style(const UiPalette&)> look) {
        // The look is moved into the binding because it has to outlive this call; it runs again
        // with a fresh palette after a theme switch.
        bind_style(widget, [this, look = std::move(look)] { return look(palette()); });
    }

    PlainLabel* themed_label(std::string_view text, std::function<Style(const UiPalette&)> look,
                             const char* name = nullptr) {
        PlainLabel* label = styled_label(text, Style{}, name);
        // The label starts with an empty style, which the binding replaces at once with the themed
        // one.
        themed(*label, std::move(look));
        return label;
    }

    PlainLabel* styled_label(std::string_view text, const Style& style, const char* name = nullptr) {
        auto* label = new PlainLabel(qt_text(text), this);
        if (name != nullptr) label->setObjectName(QString::fromUtf8(name));
        apply_style(*label, style);
        return label;
    }

    // A titled section: its title over a bordered box whose rows the caller adds.
    QVBoxLayout& section(QVBoxLayout& column, const char* title) {
        // The widget is named like the method and hides it inside this body. The returned layout
        // belongs to the box, so the reference stays valid as long as the window does.
        auto* section = new QWidget(this);
        section->setObjectName(QStringLiteral("page_setup_section"));
        auto* parts = new QVBoxLayout(section);
        parts->addWidget(styled_label(title, style_page_setup_section_title()));
        auto* box = new QFrame(section);
        auto* rows = new QVBoxLayout(box);
        themed(*box, [](const UiPalette& p) { return style_page_setup_section_box(p); });
        parts->addWidget(box);
        apply_style(*section, style_page_setup_section());
        column.addWidget(section);
        return *rows;
    }

    QHBoxLayout& row(QVBoxLayout& rows) {
        auto* line = new QHBoxLayout;
        // The column's layout takes ownership of the line, so returning a reference to it is
        // enough.
        rows.addLayout(line);
        return *line;
    }

    QPushButton* option_button(QHBoxLayout& line, std::function<Style(const UiPalette&)> look,
                               std::function<void()> click) {
        // The draft changes first and the refresh follows, so the labels and the preview are
        // computed from the new value.
        QPushButton* push = make_choice_button(*this, [this, click = std::move(click)] {
            click();
            refresh();
        });
        themed(*push, std::move(look));
        line.addWidget(push);
        return push;
    }

    // Adds one button of an exclusive group. current tells whether the drafts hold this option and
    // choose writes it; both are plain function pointers, so the lambdas passed in may capture
    // nothing and receive the drafts as an argument.
    void choice(QHBoxLayout& line, const char* label, bool (*current)(PageSetupDrafts&),
                void (*choose)(PageSetupDrafts&)) {
        QPushButton* push = option_button(
            line, [](const UiPalette& p) { return style_page_setup_choice(p); }, [this, choose] { choose(drafts()); });
        // The label pointer is kept for the window's lifetime, so callers must pass string
        // literals or text that lives as long.
        refreshers_.push_back([this, push, label, current] {
            push->setText(QString::fromStdString(marked_choice_label(label, current(drafts()))));
        });
    }

    // Adds an on/off button for a boolean draft. A click inverts the member and the updater
    // redraws the box in the label from it, so the button keeps no checked state of its own.
    void toggle(QHBoxLayout& line, const char* label, bool PageSetupDrafts::*member) {
        QPushButton* push = option_button(
            line, [](const UiPalette& p) { return style_page_setup_toggle(p); },
            [this, member] { drafts().*member = !(drafts().*member); });
        refreshers_.push_back([this, push, label, member] {
            push->setText((drafts().*member ? QStringLiteral("☑  ") : QStringLiteral("☐  ")) +
                          QString::fromUtf8(label));
        });
    }

    // Ties a line edit to a string draft in both directions: typing writes the draft, and refresh
    // writes the draft back into the field, for example after "Restore defaults".
    QLineEdit* bound_edit(const char* name, std::string PageSetupDrafts::*member, float width) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        themed(*edit, [width](const UiPalette& p) { return style_text_field(Style{}, p, width); });
        // textEdited fires for the user's typing but not for setText, so the updater below cannot
        // trigger another refresh from here.
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            drafts().*member = text.toStdString();
            refresh();
        });
        refreshers_.push_back([this, edit, member] {
            const QString text = qt_text(drafts().*member);
            // While the user types, the draft already equals the field and setText is skipped.
            // Setting equal text would still move the cursor to the end in the middle of an edit.
            if (edit->text() != text) edit->setText(text);
        });
        return edit;
    }

    // A labelled number field; any text is accepted here, Apply checks it.
    void number(QHBoxLayout& line, const char* label, const char* unit, const char* name,
                std::string PageSetupDrafts::*member) {
        // The holder keeps label, field and unit together, so a row such as "Top" and "Bottom"
        // lays out as two groups. An empty unit, as for "Tab width", still adds its label.
        auto* holder = new QWidget(this);
        auto* parts = new QHBoxLayout(holder);
        parts->addWidget(styled_label(label, style_page_setup_number_label()));
        parts->addWidget(bound_edit(name, member, 70));
        parts->addWidget(styled_label(unit, style_page_setup_number_unit()));
        apply_style(*holder, style_page_setup_number_row());
        line.addWidget(holder);
    }

    void text_field(QHBoxLayout& line, const char* label, const char* name, std::string PageSetupDrafts::*member) {
        line.addWidget(styled_label(label, style_page_setup_row_label()));
        QLineEdit* edit = bound_edit(name, member, 400);
        // Shown while the template is empty, which the preview reports as a hidden header or
        // footer.
        edit->setPlaceholderText(QStringLiteral("Leave empty to hide"));
        line.addWidget(edit);
        line.addStretch(1);
    }

    // The live preview of the drafts: the page box with the raw templates and a sample body,
    // then the summary; templates are never expanded, the preview is of the page, not of a document.
    QWidget* build_preview() {
        auto* column = new QFrame(this);
        column->setObjectName(QStringLiteral("page_setup_preview"));
        auto* parts = new QVBoxLayout(column);
        themed(*column, [](const UiPalette& p) { return style_page_setup_preview_column(p); });
        parts->addWidget(styled_label("PREVIEW", style_page_setup_preview_caption()));
        auto* page_area = new QWidget(column);
        auto* centred = new QVBoxLayout(page_area);
        apply_style(*page_area, style_page_setup_page_area());
        // The frame has no look yet; refresh styles it, since its box depends on the orientation
        // and the palette.
        page_ = new QFrame(page_area);
        centred->addWidget(page_, 0, Qt::AlignCenter);
        page_->setObjectName(QStringLiteral("page_setup_page"));
        auto* page_parts = new QVBoxLayout(page_);
        // Header, body and footer start empty and are filled by refresh. The stretch between body
        // and footer pushes the footer to the bottom of the page.
        header_ = styled_label("", style_page_setup_page_band(), "page_setup_page_header");
        body_ = styled_label("", style_page_setup_page_body(), "page_setup_page_body");
        footer_ = styled_label("", style_page_setup_page_band(), "page_setup_page_footer");
        page_parts->addWidget(header_);
        page_parts->addWidget(body_);
        page_parts->addStretch(1);
        page_parts->addWidget(footer_);
        parts->addWidget(page_area, 0);
        summary_ = styled_label("", style_page_setup_summary(), "page_setup_summary");
        parts->addWidget(summary_);
        parts->addStretch(1);
        PlainLabel* note =
            styled_label("Margins are shown clockwise: top, right, bottom, left.", style_page_setup_note());
        note->setWordWrap(true);
        parts->addWidget(note);
        return column;
    }

    // A plain command button: unlike option_button it does not refresh, so a command that changes
    // the drafts has to do so itself.
    QPushButton* button(QHBoxLayout& line, const char* label, const Style& style, std::function<void()> run) {
        auto* push = new QPushButton(QString::fromUtf8(label), this);
        push->setAutoDefault(false);
        apply_style(*push, style);
        connect(push, &QPushButton::clicked, this, std::move(run));
        line.addWidget(push);
        return push;
    }

    // Turns the draft texts into preferences. If that fails, the error becomes the message,
    // nothing is stored and the window stays open with the typed texts; otherwise the settings are
    // updated and the window closes.
    void apply() {
        auto preferences = apply_page_setup(drafts());
        if (!preferences) {
            // The message stays through later edits until "Restore defaults", another failed Apply
            // or a new opening replaces or clears it.
            print().page_setup_message = preferences.error();
            refresh();
            return;
        }
        update_settings_and_report(
            state_, [&](Settings& settings) { settings.print = std::move(*preferences); },
            std::string(page_setup_applied_text));
        close();
    }

    // Brings the whole window in line with the drafts: the controls first, then message, page box,
    // bands, sample body and summary. It changes no draft, so it can be run at any time after
    // construction.
    void refresh() {
        for (const auto& refresher : refreshers_) refresher();
        const PageSetupDrafts& d = drafts();
        const std::string& message = print().page_setup_message;
        message_->setText(qt_text(message.empty() ? page_setup_ranges_text : message));
        // Trimming only decides whether the band counts as empty. A header of three spaces shows
        // "Header hidden", while " $(PAGE) " is shown with its spaces and the variable unexpanded.
        const auto band = [](const std::string& text, const char* hidden) {
            return trim_unicode(text).empty() ? std::string(hidden) : text;
        };
        // The box is restyled on each refresh, because the orientation is a draft that no binding
        // watches.
        apply_style(*page_, style_page_setup_page_box(palette(), d.landscape));
        header_->setText(qt_text(band(d.header, "Header hidden")));
        footer_->setText(qt_text(band(d.footer, "Footer hidden")));
        const char* lines[] = {"Quillmark print preview", "Text follows the selected margins.",
                               "Long lines can wrap safely."};
        std::string body;
        for (int i = 0; i < 3; ++i) {
            if (i != 0) body += "\n";
            // With line numbers on, the first two lines read "1   Quillmark print preview" and "2
            // Text follows the selected margins."; with them off, the prefix is an empty string.
            body += (d.line_numbers ? fmt::format("{}   ", i + 1) : "") + lines[i];
        }
        body_->setText(qt_text(body));
        // The margins follow the clockwise order of the note, not the order of the fields: top 10,
        // right 20, bottom 30 and left 40 give "Margins: 10 / 20 / 30 / 40 mm". The numbers are
        // the draft texts as typed, so a value that Apply would refuse still appears here.
        summary_->setText(qt_text(fmt::format(
            "{} · {}\nMargins: {} / {} / {} / {} mm\nFont: {} pt · Tab: {}\n{} · {}",
            d.paper == PageFormat::letter ? "Letter" : "A4", d.landscape ? "Landscape" : "Portrait", d.margin_top,
            d.margin_right, d.margin_bottom, d.margin_left, d.font_size, d.tab_width,
            d.line_numbers ? "Line numbers" : "No line numbers", d.wrap_long_lines ? "Wrap on" : "Wrap off")));
    }

    AppState& state_;
    QFrame* page_ = nullptr;
    PlainLabel* header_ = nullptr;
    PlainLabel* body_ = nullptr;
    PlainLabel* footer_ = nullptr;
    PlainLabel* summary_ = nullptr;
    PlainLabel* message_ = nullptr;
    // One updater per choice, toggle and text field, run in the order they were added. They
    // capture this and child widgets, so they must not be copied out of the window.
    std::vector<std::function<void()>> refreshers_;
};

}  // namespace

void open_page_setup(AppState& state) {
    PrintState& print = print_state(state);
    // An open window is only brought forward. Returning here keeps its unsaved drafts, which the
    // lines below would overwrite.
    if (QWidget* open = print.page_setup_window.data()) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    // Loaded before the window is built, because its constructor already refreshes from the
    // drafts. Edits left over from a cancelled window are replaced here.
    print.drafts = page_setup_drafts(state.handles.settings.settings.print);
    print.page_setup_message.clear();
    auto* window = new PageSetupWindow(state);
    // Registers the window so that the next call finds it and closeEvent can clear the entry.
    print.page_setup_window = window;
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillmark::app
