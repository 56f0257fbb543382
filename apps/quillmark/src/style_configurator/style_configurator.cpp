/*
 * Runs the window that edits the style override of one language and token group: colours, font,
 * size and emphasis. The typed values live in one StyleEditorFields signal; clicks and typing
 * update it, and bound effects redraw the rows, toggles, text fields, preview, badge and message
 * from it. Choosing a language, group or theme loads the fields anew. Apply and Reset work on a
 * copy of the fields and go through ports that save the settings, push the overrides into the open
 * documents and bump the revision signals. The fields must be loaded before the window is
 * constructed, which the opening function takes care of.
 */
#include "style_configurator/style_configurator.hpp"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/document_views.hpp"
#include "preferences_window/preference_ports.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/styles/style_configurator_looks.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "syntax/syntax_styling.hpp"
#include "widgets/code_font.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"
#include "widgets/window_theme.hpp"

namespace quillmark::app {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The number itself carries no meaning here; the change is what makes effects that read the
// counter run again.
void bump(Counter& counter) {
    counter.update([](std::uint64_t& value) { ++value; });
}

// The label starts without a parent; the layout it is later added to gives it one, and with that
// an owner. The size is in pixels, not points.
PlainLabel* make_label(std::string_view text, int pixel_size, bool bold) {
    auto* label = new PlainLabel(qt_text(text));
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The layout is installed on the holder, which then owns it. A widget takes one layout, so call
// this once per holder.
QHBoxLayout* make_row(QWidget* holder, int gap) {
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    return row;
}

// A widget whose look is the style's box (a plain QWidget paints no style-sheet background).
QWidget* make_box(const char* name) {
    auto* box = new QWidget;
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_StyledBackground);
    return box;
}

// The child widgets' effects and click handlers capture this window's pointer, so they must not
// outlive it. The edited fields belong to the application state and are still there after the
// window is gone.
class StyleConfiguratorWindow final : public QWidget {
public:
    // Qt::Window makes it a top-level window although it has a parent; the main window still owns
    // it and deletes it if it goes first.
    explicit StyleConfiguratorWindow(AppState& state)
        : QWidget(state.main_window, Qt::Window),
          state_(state),
          fields_(settings_dialog_cells(state).style_editor),
          engine_(state.handles.settings.settings, drafts_, make_preference_ports(state, {})) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("style_configurator_window"));
        setWindowTitle(QStringLiteral("Style Configurator"));
        apply_theme_to_window(*this, settings().editor.theme);
        // The opener has just loaded the fields under this theme. Noting it before the effect at
        // the end of the constructor is bound keeps that effect's first run from loading them
        // again.
        loaded_theme_ = settings().editor.theme;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        column->addWidget(build_header());
        auto* body = new QWidget;
        QHBoxLayout* body_row = make_row(body, 8);
        body_row->addWidget(build_language_panel());
        body_row->addWidget(build_token_group_panel());
        // This is the one panel with a stretch factor. The two list panels have fixed widths, so
        // extra window width goes to the cards.
        body_row->addWidget(build_editor_panel(), 1);
        column->addWidget(body, 1);
        column->addWidget(build_footer());
        bind_style(*this, [this] { return style_configurator_body(palette()); });
        // 960 by 720, or wider where this system's font needs more for the panels' contents.
        resize(std::max(960, minimumSizeHint().width()), 720);
        // A theme switched elsewhere (the Preferences window) reloads the fields too, so the
        // default colour texts follow the new palette.
        bind_effect(*this, [this] {
            // The effect also wakes for settings changes that leave the theme alone. Without the
            // comparison, such a change would throw away what the user has typed but not applied.
            const Theme theme = live_settings().editor.theme;
            if (theme != loaded_theme_) reload_fields();
        });
    }

    // The members of this class are destroyed before the QWidget base destructor runs, and that is
    // where Qt would otherwise delete the children. Deleting the direct children is enough, as
    // each takes its own descendants along.
    ~StyleConfiguratorWindow() override {
        // The views' effects read the fields and the engine: they go first.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }

    // Apply; the window closes only when it stored the override.
    void apply_and_close() {
        if (apply()) close();
    }

protected:
    // Clears the shared pointer so that the next opening builds a new window; the comparison
    // leaves a pointer to another window alone. The deletion asked for by WA_DeleteOnClose comes
    // after this handler, so the members are still valid here.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (state_.cells().style_configurator_window.peek() == this)
            state_.cells().style_configurator_window.set(nullptr);
        // The main window is activated before the editor is focused, because keyboard focus takes
        // effect in the active window.
        if (state_.main_window) state_.main_window->activateWindow();
        refocus_active_editor(state_);
    }

private:
    const Settings& settings() { return state_.handles.settings.settings; }
    // Use this one inside effects, so that they follow later settings changes. The plain
    // settings() reads the record without subscribing and suits event handlers and one-time setup.
    const Settings& live_settings() { return quillmark::app::live_settings(settings(), state_.cells()); }
    UiPalette palette() { return make_ui_palette(live_settings().editor.theme); }

    void edit(const std::function<void(StyleEditorFields&)>& change) { fields_.update(change); }
    // Replaces the typed values with what the settings hold for the selected pair, so unapplied
    // edits are lost. The theme is noted first, which keeps the constructor's effect from seeing a
    // difference and loading once more.
    void reload_fields() {
        loaded_theme_ = settings().editor.theme;
        edit([this](StyleEditorFields& fields) { load_style_editor_entry(settings(), fields); });
    }

    // Works on a copy, because the call may change the fields it is given. The copy is written
    // back on failure as well as on success, so whatever the call left in it, a message for
    // example, reaches the widgets. The result tells apply_and_close() whether to close.
    bool apply() {
        StyleEditorFields fields = fields_.peek();
        const bool stored =
            apply_style_editor_entry(state_.handles.settings.settings, fields, make_style_editor_ports(state_, state_));
        fields_.set(std::move(fields));
        return stored;
    }
    // Uses the same copy and write-back as apply(). The outcome is dropped because the window
    // stays open either way.
    void reset() {
        StyleEditorFields fields = fields_.peek();
        (void)reset_style_override(state_.handles.settings.settings, fields, make_style_editor_ports(state_, state_));
        fields_.set(std::move(fields));
    }
    // The theme is an application preference, not part of a style override, so it goes through the
    // preference engine and does not wait for Apply.
    void apply_theme_choice(Theme theme) {
        engine_.change_editor([theme](EditorPreferences& editor) { editor.theme = theme; },
                              theme == Theme::light ? "Light theme enabled" : "Dark theme enabled");
        // Also when the theme was already the chosen one: the fields are loaded again.
        reload_fields();
    }

    QWidget* build_header() {
        QWidget* card = make_box("style_header");
        QHBoxLayout* row = make_row(card, 8);
        row->setContentsMargins(11, 11, 11, 11);
        auto* titles = new QWidget;
        auto* title_column = new QVBoxLayout(titles);
        title_column->setContentsMargins(0, 0, 0, 0);
        title_column->setSpacing(2);
        title_column->addWidget(make_label("Style configurator", 20, true));
        title_column->addWidget(
            make_label("Customize semantic syntax styles without changing your editor defaults.", 11, false));
        row->addWidget(titles, 1);
        row->addWidget(make_label("Editor theme", 11, true));
        // The temporary pairs are gone once the loop ends. The lambdas therefore copy the theme
        // and the label pointer, and the pointer refers to a string literal that lives on.
        for (const auto& [theme, label] : {std::pair{Theme::light, "Light"}, std::pair{Theme::dark, "Dark"}}) {
            auto button = make_text_button([label] { return QString::fromLatin1(label); },
                                           [this, theme] { apply_theme_choice(theme); });
            // From here no smart pointer owns the button; adding it to the row gives it a parent
            // that does.
            TextButton* shown = button.release();
            shown->setObjectName(QStringLiteral("style_theme_%1").arg(QString::fromLatin1(label).toLower()));
            bind_style(*shown, [this, shown, theme] {
                const bool current = live_settings().editor.theme == theme;
                set_selected_state(*shown, current);
                return style_theme_choice_button(palette(), current);
            });
            row->addWidget(shown);
        }
        bind_style(*card, [this] { return style_configurator_header(palette()); });
        return card;
    }

    // A list panel: its header ("Language" 65) over its rows.
    QWidget* build_list_panel(const char* name, std::string_view title, std::size_t count, float width, QWidget* rows) {
        QWidget* panel = make_box(name);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(2);
        auto* header = new QWidget;
        QHBoxLayout* header_row = make_row(header, 8);
        header_row->addWidget(make_label(title, 13, true), 1);
        // The count is printed as passed in and not taken from the rows, so callers have to give
        // the number of rows they built.
        header_row->addWidget(make_label(std::to_string(count), 10, false));
        column->addWidget(header);
        column->addWidget(rows, 1);
        // The layout width here and the width in the style below come from the same argument; keep
        // them equal when changing either.
        panel->setFixedWidth(static_cast<int>(width));
        bind_style(*panel, [this, width] { return style_configurator_list_panel(palette(), width); });
        return panel;
    }

    // Every row decides for itself whether it is selected. A change of the fields runs the
    // predicate in each row's effect, so the old row loses its mark and the new one gains it
    // without either knowing of the other.
    QPushButton* build_list_row(std::string_view label, std::function<bool(const StyleEditorFields&)> selected,
                                std::function<void()> choose) {
        auto* row = new QPushButton(literal_text(qt_text(label)));
        row->setAutoDefault(false);
        // Without focus of its own, a clicked row leaves the keyboard focus where it was, for
        // example in a text field.
        row->setFocusPolicy(Qt::NoFocus);
        QObject::connect(row, &QPushButton::clicked, row, std::move(choose));
        bind_style(*row, [this, row, selected = std::move(selected)] {
            const bool on = selected(fields_.get());
            set_selected_state(*row, on);
            return style_configurator_row(palette(), on);
        });
        return row;
    }

    // One row per value; choosing one selects it and loads the fields for the new pair.
    template <class Value, class Name>
    QWidget* build_rows(const char* row_name, Value StyleEditorFields::*selection, const std::vector<Value>& values,
                        Name display_name) {
        // The member pointer says which half of the pair these rows choose, so the same code
        // serves languages and token groups. The other half keeps its value when a row is clicked.
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        for (const Value value : values) {
            QPushButton* row = build_list_row(
                display_name(value),
                [selection, value](const StyleEditorFields& fields) { return fields.*selection == value; },
                [this, selection, value] {
                    // The selection is set first because loading finds its entry by the pair in
                    // the fields. Both steps share one update, so no effect sees the new pair
                    // together with the old pair's values.
                    edit([this, selection, value](StyleEditorFields& fields) {
                        fields.*selection = value;
                        load_style_editor_entry(settings(), fields);
                    });
                });
            row->setObjectName(QString::fromLatin1(row_name));
            column->addWidget(row);
        }
        // The stretch takes the spare height, which keeps the rows together at the top.
        column->addStretch(1);
        return rows;
    }

    QWidget* build_language_panel() {
        const auto order = style_language_order();
        QWidget* rows = build_rows("style_language_row", &StyleEditorFields::language,
                                   std::vector<LanguageId>(order.begin(), order.end()), language_display_name);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(rows);
        scroll->viewport()->setAutoFillBackground(false);
        // This has to follow setWidget(), which turns the background fill on for the widget it
        // takes. With the fill off here and on the viewport, the panel's own box shows through.
        rows->setAutoFillBackground(false);
        return build_list_panel("style_language_panel", "Language", order.size(), 184, scroll);
    }

    QWidget* build_token_group_panel() {
        std::vector<SyntaxCategory> groups;
        // Relies on the categories being numbered from 0 to syntax_category_count - 1 without
        // gaps.
        for (std::size_t value = 0; value < syntax_category_count; ++value)
            groups.push_back(static_cast<SyntaxCategory>(value));
        QWidget* rows =
            build_rows("style_token_group_row", &StyleEditorFields::category, groups, token_group_display_name);
        // 252 wide, or wider where this system's font needs it to show the longest name whole in
        // the bold of a selected row: inner margins of 10, the rows' own 10 and the 3-unit bar.
        QFont bold = rows->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        int widest = 0;
        for (const SyntaxCategory group : groups)
            widest = std::max(widest, metrics.horizontalAdvance(qt_text(token_group_display_name(group))));
        // The additions come to 47 pixels: a longest name of 205 or less keeps the width at 252,
        // and one of 230 gives 277.
        const int width = std::max(252, widest + 2 * 10 + 2 * 10 + 3 + 4);
        return build_list_panel("style_token_group_panel", "Semantic style", syntax_category_count,
                                static_cast<float>(width), rows);
    }

    // "● Name" / "○ Name"; a click flips the flag.
    QWidget* build_toggle(std::string_view name, bool StyleEditorFields::*flag, int width) {
        // The caption function runs long after this call has returned, so it needs a string of its
        // own and not the caller's view.
        const std::string label(name);
        auto button = make_text_button(
            [this, label, flag] { return QString::fromStdString(marked_option_label(fields_.peek().*flag, label)); },
            [this, flag] { edit([flag](StyleEditorFields& fields) { fields.*flag = !(fields.*flag); }); });
        TextButton* shown = button.release();
        shown->setObjectName(QString::fromStdString("style_toggle_" + label));
        // A width of 0 leaves the toggle at its natural size, as the emphasis toggles have it.
        if (width > 0) shown->setFixedWidth(width);
        // The caption function peeks and so subscribes to nothing. This effect reads the fields to
        // be woken and then has the caption computed again; without the read, a toggle changed by
        // loading another pair would keep its old mark.
        bind_effect(*shown, [this, shown, flag] {
            (void)(fields_.get().*flag);
            shown->refresh_caption();
        });
        return shown;
    }

    // A text field bound both ways to one typed text; typing never changes its toggle.
    QWidget* build_field(std::string StyleEditorFields::*text, float width, const char* placeholder, const char* name) {
        QLineEdit* field = make_text_field(make_ui_palette(settings().editor.theme), width).release();
        field->setObjectName(QString::fromLatin1(name));
        field->setPlaceholderText(QString::fromUtf8(placeholder));
        // textEdited fires for the user's typing but not for setText(), so the effect below can
        // fill the field without its text coming back here as an edit.
        QObject::connect(field, &QLineEdit::textEdited, field, [this, text](const QString& typed) {
            edit([&](StyleEditorFields& fields) { fields.*text = typed.toStdString(); });
        });
        bind_effect(*field, [this, field, text] {
            // While the user types, the field already holds the value and is left alone. An
            // unconditional setText() would move the cursor to the end after a character typed in
            // the middle.
            const std::string value = fields_.get().*text;
            if (field->text().toStdString() != value) field->setText(QString::fromStdString(value));
        });
        bind_style(*field, [this, width] { return style_text_field(Style(), palette(), width); });
        return field;
    }

    // The toggle and the text are bound to separate members, so switching the toggle off keeps the
    // typed text for when it is switched on again. Without a unit the row ends after the field.
    QWidget* build_property_row(std::string_view name, bool StyleEditorFields::*flag, int label_width,
                                std::string StyleEditorFields::*text, float field_width, const char* placeholder,
                                const char* field_name, const char* unit = nullptr) {
        auto* holder = new QWidget;
        QHBoxLayout* row = make_row(holder, 8);
        row->addWidget(build_toggle(name, flag, label_width));
        row->addWidget(build_field(text, field_width, placeholder, field_name));
        if (unit) row->addWidget(make_label(unit, 11, false));
        row->addStretch(1);
        return holder;
    }

    // A card: a header row (title and hint or badge) over its rows.
    QWidget* build_card(const char* name, std::string_view title, QWidget* aside, std::vector<QWidget*> rows) {
        QWidget* card = make_box(name);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(11, 11, 11, 11);
        column->setSpacing(8);
        auto* header = new QWidget;
        QHBoxLayout* header_row = make_row(header, 8);
        header_row->addWidget(make_label(title, 13, true), 1);
        header_row->addWidget(aside);
        column->addWidget(header);
        // The rows arrive without a parent and get one here, in the order given.
        for (QWidget* row : rows) column->addWidget(row);
        bind_style(*card, [this] { return style_configurator_card(palette(), 15); });
        return card;
    }

    QWidget* build_preview() {
        auto* preview = new PlainLabel(qt_text(style_preview_sample));
        preview->setObjectName(QStringLiteral("style_preview"));
        preview->setAttribute(Qt::WA_StyledBackground);
        preview->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        preview->setMinimumHeight(64);
        // A typed size up to 200 grows the sample inside its box, never the window's layout.
        preview->setSizePolicy(QSizePolicy::Ignored, preview->sizePolicy().verticalPolicy());
        // Reads both the fields and the palette, so typing, toggling and a theme change each
        // redraw the sample before anything is applied.
        bind_effect(*preview, [this, preview] {
            const UiPalette colours = palette();
            const StylePreviewLook look = style_preview_look(fields_.get(), colours);
            apply_style(*preview, style_preview_box(colours, look));
            // Starts from the label's current font, so family, size, bold and italic are set on
            // each run, even when off; otherwise a property from the previous run would linger.
            QFont font = preview->font();
            font.setFamily(look.font_family ? resolved_code_family(*look.font_family) : editor_code_family());
            // Adding 0.5 before the cast rounds to the nearest pixel: 13.4 gives 13 and 13.5 gives
            // 14. The lower bound is there because Qt does not accept a pixel size of 0 or less.
            font.setPixelSize(std::max(1, static_cast<int>(look.font_size + 0.5)));
            font.setBold(look.bold);
            font.setItalic(look.italic);
            preview->setFont(font);
        });
        return preview;
    }

    // The cards scroll where the window is too short for them; the action row stays below them
    // in sight, so Apply is never below the fold.
    QWidget* build_editor_panel() {
        QWidget* panel = make_box("style_editor_panel");
        panel->setMinimumWidth(0);
        auto* outer = new QVBoxLayout(panel);
        outer->setContentsMargins(11, 11, 11, 11);
        outer->setSpacing(8);
        auto* cards = new QWidget;
        cards->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(cards);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("style_editor_cards"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        PlainLabel* heading = make_label("", 18, true);
        heading->setObjectName(QStringLiteral("style_pair_title"));
        bind_text(*heading, [this] {
            const StyleEditorFields& fields = fields_.get();
            return QString::fromStdString(style_pair_title(fields.language, fields.category));
        });
        column->addWidget(heading);
        column->addWidget(make_label("Overrides apply only to this language and semantic token group.", 10, false));

        using F = StyleEditorFields;
        column->addWidget(build_card("style_colors_card", "Colors", make_label("#RRGGBB", 10, false),
                                     {build_property_row("Foreground color", &F::foreground_on, 154, &F::foreground,
                                                         148, "#RRGGBB", "style_foreground"),
                                      build_property_row("Background color", &F::background_on, 154, &F::background,
                                                         148, "#RRGGBB", "style_background")}));
        // Built ahead of its card because it is passed in as the third row. The emphasis flags
        // have no text to go with them, so they share one row of toggles.
        auto* emphasis = new QWidget;
        QHBoxLayout* emphasis_row = make_row(emphasis, 7);
        PlainLabel* emphasis_label = make_label("Emphasis", 11, false);
        emphasis_label->setFixedWidth(120);
        emphasis_row->addWidget(emphasis_label);
        emphasis_row->addWidget(build_toggle("Bold", &F::bold, 0));
        emphasis_row->addWidget(build_toggle("Italic", &F::italic, 0));
        emphasis_row->addWidget(build_toggle("Underline", &F::underline, 0));
        emphasis_row->addStretch(1);
        column->addWidget(build_card("style_typography_card", "Typography",
                                     make_label("Blank values inherit the editor font.", 10, false),
                                     {build_property_row("Font name", &F::font_family_on, 128, &F::font_family, 214,
                                                         "Consolas", "style_font_family"),
                                      build_property_row("Font size", &F::font_size_on, 128, &F::font_size, 84,
                                                         "6\u201372", "style_font_size", "pt"),
                                      emphasis}));

        PlainLabel* badge = make_label("", 10, true);
        badge->setObjectName(QStringLiteral("style_badge"));
        badge->setAttribute(Qt::WA_StyledBackground);
        // Text and look come from one count in the same run, so the badge cannot show a number in
        // the colours of another.
        bind_effect(*badge, [this, badge] {
            const int count = count_active_style_fields(fields_.get());
            badge->setText(QString::fromStdString(style_override_badge_text(count)));
            apply_style(*badge, style_override_badge(palette(), count));
        });
        column->addWidget(build_card("style_preview_card", "Live preview", badge, {build_preview()}));

        PlainLabel* message = make_label("", 11, false);
        message->setObjectName(QStringLiteral("style_message"));
        message->setAttribute(Qt::WA_StyledBackground);
        message->setWordWrap(true);
        // An empty message shows the standing hint in the plain look. The string is a local copy,
        // so the view taken of it stays valid until qt_text has converted it.
        bind_effect(*message, [this, message] {
            const std::string text = fields_.get().message;
            message->setText(qt_text(text.empty() ? style_message_hint : std::string_view(text)));
            apply_style(*message, style_configurator_message(palette(), !text.empty()));
        });
        column->addWidget(message);

        auto* actions = new QWidget;
        QHBoxLayout* action_row = make_row(actions, 8);
        PlainLabel* counter = make_label("", 10, false);
        counter->setObjectName(QStringLiteral("style_counter"));
        bind_text(*counter, [this] {
            return QString::fromStdString(style_active_counter_text(count_active_style_fields(fields_.get())));
        });
        action_row->addWidget(counter, 1);
        action_row->addWidget(build_button("Reset style", 112, false, [this] { reset(); }));
        action_row->addWidget(build_button("Apply", 112, true, [this] { (void)apply(); }));
        column->addStretch(1);
        // The cards are handed over once their layout is complete, since the scroll area sizes
        // itself by it and the width below is computed from it.
        scroll->setWidget(cards);
        // Wide enough for every card and the sample at its default size, with room for the
        // scroll bar, so that where this system's font is wider nothing of the pane is cut.
        QFont sample_font = cards->font();
        sample_font.setFamily(editor_code_family());
        sample_font.setPixelSize(static_cast<int>(style_preview_default_size));
        // The preview's horizontal policy is Ignored, so the cards' minimum size does not include
        // the sample; it is measured separately here. A sample 400 pixels wide gives 434.
        const int sample = QFontMetrics(sample_font).horizontalAdvance(qt_text(style_preview_sample)) + 2 * 16 + 2;
        // Continuing that example, 434 becomes 458 with the card's margins and border. The larger
        // of this and the cards' own minimum is used, and the scroll bar's width is added so that
        // the bar does not cover the cards when it appears.
        scroll->setMinimumWidth(std::max(cards->minimumSizeHint().width(), sample + 2 * 11 + 2) +
                                scroll->verticalScrollBar()->sizeHint().width());
        outer->addWidget(scroll, 1);
        outer->addWidget(actions);
        bind_style(*panel, [this] { return style_configurator_card(palette(), 16); });
        return panel;
    }

    // The caption is captured as a bare pointer and read whenever the caption is computed, so pass
    // a string literal or something that lives as long as the button. Without accent the button
    // keeps the look that make_text_button gave it.
    QWidget* build_button(const char* caption, int width, bool accent, std::function<void()> action) {
        auto button = make_text_button([caption] { return QString::fromUtf8(caption); }, std::move(action));
        TextButton* shown = button.release();
        shown->setFixedWidth(width);
        if (accent) {
            bind_style(*shown, [this, width] {
                Style outline = style_text_button();
                return style_accent_button(std::move(outline.set_width(static_cast<float>(width))), palette());
            });
        }
        return shown;
    }

    QWidget* build_footer() {
        QWidget* footer = make_box("style_footer");
        QHBoxLayout* row = make_row(footer, 8);
        row->setContentsMargins(0, 8, 0, 0);
        row->addWidget(make_label("Changing language or style discards an unapplied preview.", 10, false), 1);
        row->addWidget(build_button("Save & Close", 126, true, [this] { apply_and_close(); }));
        // Cancel drops the unapplied edits by closing. What an earlier Apply stored stays, and so
        // does a theme chosen in the header.
        row->addWidget(build_button("Cancel", 96, false, [this] { close(); }));
        bind_style(*footer, [this] { return style_configurator_footer(palette()); });
        return footer;
    }

    AppState& state_;
    // Refers to a signal held outside the window, which lets the opener fill it before the window
    // exists.
    Signal<StyleEditorFields>& fields_;
    // Has to stay declared before engine_: members are constructed in declaration order, and the
    // engine is constructed from the drafts.
    PreferenceDrafts drafts_;
    PreferenceEngine engine_;
    // The theme under which the fields were last loaded, which can differ from the current one
    // until the constructor's effect has run.
    Theme loaded_theme_ = Theme::light;
};

}  // namespace

// Hands the overrides to each open document that has window parts and skips the others. The
// revision is compared around the call so that a document is restyled when its styling really
// changed, which spares the rest the work.
void push_style_overrides(SyntaxAccess access, const std::vector<SyntaxStyleOverride>& overrides) {
    for (const DocumentEntry& entry : access.store.documents()) {
        DocumentWindowParts* parts = access.views.find(entry.id);
        if (!parts) continue;
        const std::uint64_t before = parts->styling.syntax.revision();
        parts->styling.syntax.set_style_overrides(overrides);
        if (parts->styling.syntax.revision() != before) restyle_document(access, entry.id);
    }
}

// The window makes a fresh set for each Apply and Reset. The lambdas hold copies of the access
// values but capture the signals by reference, so the ports must not outlive the application
// state.
StyleEditorPorts make_style_editor_ports(SettingsAccess settings, SyntaxAccess syntax) {
    StyleEditorPorts ports;
    ports.persist = [settings](const Settings& record) {
        return persist_settings_outcome(settings.profile, record, settings.cell.path, settings.writes);
    };
    ports.push_overrides = [syntax](const std::vector<SyntaxStyleOverride>& overrides) {
        push_style_overrides(syntax, overrides);
    };
    AppSignals& cells = settings.cells;
    ports.set_status = [&cells](std::string text) { set_status_text(cells, std::move(text)); };
    // The title and the status cells both read settings_revision, and the status cells read
    // editor_state_trigger as well, so these bumps have their texts computed again.
    ports.bump_revision = [&cells] { bump(cells.settings_revision); };
    ports.bump_trigger = [&cells] { bump(cells.editor_state_trigger); };
    return ports;
}

void open_style_configurator(AppState& state) {
    AppSignals& cells = state.cells();
    // peek() reads the pointer without subscribing, so an effect that happened to call this
    // function would not run again when the window opens or closes.
    QWidget* window = cells.style_configurator_window.peek().data();
    if (window == nullptr) {
        std::optional<LanguageId> active;
        if (const auto id = cells.active_document.peek()) {
            if (DocumentWindowParts* parts = state.document_views().find(*id))
                active = parts->styling.syntax.document_language().language;
        }
        // Starts the editor on the active document's language, or passes an empty optional when
        // there is no such document. This happens before construction, and not for a window that
        // is already open, whose unapplied edits therefore stay.
        settings_dialog_cells(state).style_editor.update([&](StyleEditorFields& fields) {
            open_style_editor_entry(state.handles.settings.settings, fields, active);
        });
        window = new StyleConfiguratorWindow(state);
        cells.style_configurator_window.set(window);
    }
    // show() alone would leave a minimised window minimised. After that, raise() brings it to the
    // front and activateWindow() asks for the keyboard focus.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillmark::app
