// Tooltips whose content is a view of our own: built by the control's content function each time
// the pointer has rested 600 ms on the control, dropped when the tooltip closes. Qt's own tooltip
// event is consumed, so its timing and its rich-text guess never apply.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "widgets/plain_label.hpp"

namespace quillmark::app {

// A new text view of the text in the tooltip text look.
[[nodiscard]] std::unique_ptr<PlainLabel> make_tooltip_text_view(const QString& text);

// Shows the content function's view beside the pointer while it rests on the control; the
// function is kept for the control's lifetime.
void attach_tooltip(QWidget& control, std::function<std::unique_ptr<QWidget>()> content);

// The two looks of a fixed tooltip text: the tooltip text look, or a bare text view (the
// incremental search bar's buttons and the restore-chrome button).
enum class TooltipLook : std::uint8_t { styled, plain };

// Gives the control a fixed tooltip text: its tooltip builds a text view of it each time it opens,
// and the control's tool tip property holds the text literally (what accessibility reads).
void set_tooltip_text(QWidget& control, const QString& text, TooltipLook look = TooltipLook::styled);

// A new view of what the control's tooltip shows, or none when it has no tooltip of ours.
[[nodiscard]] std::unique_ptr<QWidget> build_tooltip_view(const QWidget& control);

// The tooltip window a control shows now, or none.
[[nodiscard]] QWidget* shown_tooltip(const QWidget& control);

}  // namespace quillmark::app
