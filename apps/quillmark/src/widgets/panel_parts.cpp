/*
 * Builds widgets shared by the side pages and keeps their looks and texts current. The header and
 * the card take a callback for their button, so they know nothing of the page behind them. The
 * card is built once with empty labels, and show_state then fills, shows or hides its parts for
 * each new state.
 */
#include "widgets/panel_parts.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "quillmark/ui/side_panel_styles.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/tooltip_view.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

// The length is passed on because a string_view need not end in a zero byte.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

PlainLabel* make_label(QWidget* parent, int pixel_size, bool bold) {
    auto* label = new PlainLabel(QString(), parent);
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

}  // namespace

void apply_tab_look(AppState& state, QPushButton& button, bool lit) {
    (void)state.cells().settings_revision.get();
    // Must come before setChecked, which has no effect on a button that is not checkable.
    button.setCheckable(true);
    button.setChecked(lit);
    // apply_style sets the visibility from the style, so the button's own choice is read here and
    // put back below. Asking relative to the parent keeps a button from counting as hidden just
    // because its page is.
    const bool shown = button.isVisibleTo(button.parentWidget());
    apply_style(button, style_panel_tab_button(make_ui_palette(state.handles.settings.settings.editor.theme),
                                               lit ? Active::yes : Active::no));
    button.setVisible(shown);
}

QPushButton* add_panel_header(QVBoxLayout& column, QWidget& panel, const QString& title, const QString& close_tooltip,
                              const QString& close_name, std::function<void()> on_close) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 4, 0);
    auto* label = new PlainLabel(title, &panel);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* close = new QPushButton(QStringLiteral("×"), &panel);
    close->setObjectName(close_name);
    // Without this a click would take the keyboard focus from the widget that has it.
    close->setFocusPolicy(Qt::NoFocus);
    close->setFixedSize(24, 24);
    set_tooltip_text(*close, close_tooltip);
    // The title takes all spare width, which pushes the close button to the right edge.
    header->addWidget(label, 1);
    header->addWidget(close);
    column.addLayout(header);
    // `on_close` must hold a function, as it is called without a test. With the panel as context,
    // the connection ends when the panel is destroyed.
    QObject::connect(close, &QPushButton::clicked, &panel, [run = std::move(on_close)] { run(); });
    return close;
}

EmptyStateCard::EmptyStateCard(std::function<void()> on_button, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("empty_state_card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 28, 14, 0);
    column->setSpacing(7);
    glyph_ = make_label(this, 13, true);
    glyph_->setObjectName(QStringLiteral("empty_state_glyph"));
    title_ = make_label(this, 12, true);
    title_->setObjectName(QStringLiteral("empty_state_title"));
    body_ = make_label(this, 10, false);
    body_->setObjectName(QStringLiteral("empty_state_body"));
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("empty_state_button"));
    button_->setVisible(false);
    column->addWidget(glyph_, 0, Qt::AlignLeft);
    column->addWidget(title_);
    column->addWidget(body_);
    column->addWidget(button_, 0, Qt::AlignLeft);
    // Takes the height left over, so the parts stay together at the top.
    column->addStretch(1);
    connect(button_, &QPushButton::clicked, this, [run = std::move(on_button)] {
        if (run) run();
    });
}

void EmptyStateCard::show_state(const std::optional<PanelEmptyState>& state) {
    setVisible(state.has_value());
    // Without a state the old texts stay in the hidden card; the next state replaces them.
    if (!state) return;
    glyph_->setText(text_of(state->glyph));
    glyph_->setVisible(!state->glyph.empty());
    title_->setText(text_of(state->title));
    body_->setText(text_of(state->body));
    button_->setVisible(state->button.has_value());
    if (state->button) button_->setText(text_of(*state->button));
}

}  // namespace quillmark::app
