// The shared view builders: an outlined button around any view, a button with a computed
// caption, a titled settings group, single-line text fields and plain-text tooltips. Each
// returns a new widget owned by the caller (or its parent) and keeps no state of its own beyond
// the widget.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/plain_label.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// A container marked as a button: it holds one child view, paints only its style-sheet box and
// runs its action when clicked. The buttons: entry of an enclosing style reaches it.
class ButtonView : public QAbstractButton {
    Q_OBJECT

public:
    ButtonView(QWidget* child, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* child_view() const { return child_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QWidget* child_;
};

// A button whose caption comes from a closure; `refresh_caption` computes it again (the caller's
// effect calls it whenever a value the closure reads changes). The caption is drawn as plain
// text by the button itself, so its colour follows the button's hover and pressed looks.
class TextButton : public QPushButton {
    Q_OBJECT

public:
    TextButton(std::function<QString()> caption, std::function<void()> action, QWidget* parent = nullptr);

    void refresh_caption();

private:
    std::function<QString()> caption_;
};

// A push button whose caption wraps onto more lines instead of being cut when its column is
// narrower than the caption; it grows in height as the wrapped caption needs.
class WrapButton : public QPushButton {
    Q_OBJECT

public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The caption's area and the padding around it for a button of the given size.
    [[nodiscard]] QRect caption_rect(const QSize& size) const;
};

// The text as buttons, check boxes and tabs show it literally: every "&" doubled, so that it
// never turns the next character into an access key.
[[nodiscard]] QString literal_text(const QString& text);

[[nodiscard]] std::unique_ptr<ButtonView> make_button(QWidget* child, std::function<void()> action);
[[nodiscard]] std::unique_ptr<TextButton> make_text_button(std::function<QString()> caption,
                                                           std::function<void()> action);
// One button of a row of choices (Find's options and search modes, Page Setup's options, the
// Column Editor's modes): flat unless a look is given, never the window's default button, so
// Return keeps going to the dialog's own action, and a click runs `choose` when there is one.
// The caller sets its text as the choice changes: marked_choice_label's "●  " before the
// current one, or the Find dialog's own marks.
[[nodiscard]] QPushButton* make_choice_button(QWidget& parent, std::function<void()> choose,
                                              const Style* look = nullptr);
// A column of a bold title over the child, in a fixed frame that looks the same in both themes.
[[nodiscard]] std::unique_ptr<QFrame> make_settings_group(const QString& title, QWidget* child);
// A single-line text field of the given width in the palette's field look.
[[nodiscard]] std::unique_ptr<QLineEdit> make_text_field(const UiPalette& palette, float width);
[[nodiscard]] std::unique_ptr<PlainLabel> make_plain_label(const QString& text);
// The centred label an editor pane shows instead of an editor ("No document in this view",
// "The selected document is unavailable").
[[nodiscard]] std::unique_ptr<PlainLabel> make_pane_placeholder(std::string_view text);
// Sets a tooltip that shows its text literally, whatever markup it seems to hold.
void set_plain_tooltip(QWidget& widget, const QString& text);

// Opens a file or web address with the system's default handler (`open`), reports "Opened …" or
// "Could not open …: …" with the display text, then gives the focus back to the editor.
using SystemOpener = std::function<std::expected<void, std::string>(const std::string&)>;
void open_with_system_and_report(AppState& state, const std::string& target, std::string_view display_text,
                                 const SystemOpener& open);

}  // namespace quillmark::app
