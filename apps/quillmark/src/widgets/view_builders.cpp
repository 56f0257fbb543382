/*
 * Builds the small widgets the windows share and gives most of them their look through
 * apply_style. Two button classes change what Qt does by default: one takes its size from a child
 * view and paints just its box, the other measures and draws a wrapped caption. The measuring and
 * the painting of the wrapping button must use the same contents rectangle and text flags, or the
 * caption would not fit the height it asked for.
 */
#include "widgets/view_builders.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

#include "quillmark/ui/document_labels.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/tab_bar_styles.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {

// The layout makes the child a widget of this button, which then deletes it. A null child leaves
// an empty button, and an empty action connects nothing.
ButtonView::ButtonView(QWidget* child, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), child_(child) {
    setProperty(button_marker_property, true);
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_ != nullptr) {
        // Clicks on the child reach the button.
        child_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        layout->addWidget(child_);
    }
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    apply_style(*this, style_button());
}

// Both sizes come from the layout, so the button is as large as its child and the style's padding
// need.
QSize ButtonView::sizeHint() const { return layout()->sizeHint(); }
QSize ButtonView::minimumSizeHint() const { return layout()->minimumSize(); }

void ButtonView::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    // initFrom covers general widget state such as enabled, focus and hover, but not pressed or
    // checked; without these two flags the style's looks for them would not show.
    if (isDown()) option.state |= QStyle::State_Sunken;
    if (isChecked()) option.state |= QStyle::State_On;
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

TextButton::TextButton(std::function<QString()> caption, std::function<void()> action, QWidget* parent)
    : QPushButton(parent), caption_(std::move(caption)) {
    setProperty(button_marker_property, true);
    setAttribute(Qt::WA_Hover, true);
    // Keeps Return in a dialog from pressing this button just because it has the focus.
    setAutoDefault(false);
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    apply_style(*this, style_text_button());
    // Gives the first caption at once; later changes show only when refresh_caption is called
    // again.
    refresh_caption();
}

void TextButton::refresh_caption() {
    // "&" would otherwise turn the next character into a mnemonic.
    const QString text = literal_text(caption_ ? caption_() : QString());
    // Both sides are in the doubled form, so an unchanged caption skips the new layout and repaint
    // that setText brings.
    if (this->text() != text) setText(text);
}

// "R&D" becomes "R&&D". Pass raw text only: a second pass would double the signs again and show
// "R&&D" on the button.
QString literal_text(const QString& text) {
    QString literal = text;
    literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return literal;
}

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Without this flag a layout would not ask heightForWidth, and the wrapped lines would get no
    // extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WrapButton::caption_rect(const QSize& size) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), size);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QSize WrapButton::sizeHint() const {
    const QSize whole = QPushButton::sizeHint();
    return {whole.width(), std::max(whole.height(), minimumHeight())};
}

// The padding is found by laying out a large probe button: if its contents are 976 wide out of
// 1000, the padding is 24, and a longest word of 80 gives a minimum width of 104.
QSize WrapButton::minimumSizeHint() const {
    // As narrow as the longest word allows.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    }
    const QSize probe(1000, 1000);
    const QRect inner = caption_rect(probe);
    return {widest + probe.width() - inner.width(), sizeHint().height()};
}

// Wraps the caption at the contents width with practically unlimited height, then adds the
// vertical padding: a text box 34 high and contents 980 high out of 1000 give 54. The result never
// falls below the minimum height or the one-line hint, and the width is kept at 1 or more for very
// narrow buttons.
int WrapButton::heightForWidth(int width) const {
    const QSize probe(width, 1000);
    const QRect inner = caption_rect(probe);
    const QRect text_box = fontMetrics().boundingRect(QRect(0, 0, std::max(1, inner.width()), 100000),
                                                      Qt::TextWordWrap | Qt::TextShowMnemonic, text());
    return std::max(
        {minimumHeight(), QPushButton::sizeHint().height(), text_box.height() + probe.height() - inner.height()});
}

void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the frame and background without a caption; with the text left in, it would
    // also draw it unwrapped beneath the wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    option.text = caption;
    const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(inner, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

std::unique_ptr<ButtonView> make_button(QWidget* child, std::function<void()> action) {
    return std::make_unique<ButtonView>(child, std::move(action));
}

std::unique_ptr<TextButton> make_text_button(std::function<QString()> caption, std::function<void()> action) {
    return std::make_unique<TextButton>(std::move(caption), std::move(action));
}

QPushButton* make_choice_button(QWidget& parent, std::function<void()> choose, const Style* look) {
    auto* button = new QPushButton(&parent);
    button->setAutoDefault(false);
    if (look != nullptr) {
        apply_style(*button, *look);
    } else {
        button->setFlat(true);
    }
    // The button is also the connection's context, so the stored closure goes with it.
    if (choose) QObject::connect(button, &QPushButton::clicked, button, std::move(choose));
    return button;
}

std::unique_ptr<QFrame> make_settings_group(const QString& title, QWidget* child) {
    auto group = std::make_unique<QFrame>();
    auto* layout = new QVBoxLayout(group.get());
    auto* heading = new PlainLabel(title);
    layout->addWidget(heading);
    // Adding to the layout passes the child to the frame, which deletes it from then on.
    if (child != nullptr) layout->addWidget(child);
    apply_style(*heading, style_settings_group_title());
    apply_style(*group, style_settings_group());
    return group;
}

std::unique_ptr<QLineEdit> make_text_field(const UiPalette& palette, float width) {
    auto field = std::make_unique<QLineEdit>();
    apply_style(*field, style_text_field(Style{}, palette, width));
    return field;
}

std::unique_ptr<PlainLabel> make_plain_label(const QString& text) { return std::make_unique<PlainLabel>(text); }

std::unique_ptr<PlainLabel> make_pane_placeholder(std::string_view text) {
    auto label = std::make_unique<PlainLabel>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    label->setAlignment(Qt::AlignCenter);
    apply_style(*label, style_pane_placeholder());
    return label;
}

void set_plain_tooltip(QWidget& widget, const QString& text) {
    // An empty text must clear the tooltip; wrapped in the markup below it would no longer count
    // as empty.
    if (text.isEmpty()) {
        widget.setToolTip({});
        return;
    }
    // Qt guesses rich text from the content; escaped text inside a pre-wrapped block shows as is.
    widget.setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
                      QStringLiteral("</p>"));
}

void open_with_system_and_report(AppState& state, const std::string& target, std::string_view display_text,
                                 const SystemOpener& open) {
    const auto opened = open(target);
    // error() is read only when opening failed. The focus goes back to the editor in both cases.
    set_status_text(state,
                    opened ? opened_status_text(display_text) : open_failed_status_text(display_text, opened.error()));
    refocus_active_editor(state);
}

}  // namespace quillmark::app
