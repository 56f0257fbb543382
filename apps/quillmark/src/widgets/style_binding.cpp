/*
 * Keeps each effect in a child object of its owner, so Qt's parent-child deletion ends the effect.
 * Style and text bindings only wrap their work in a callback and pass it to the same function.
 */
#include "widgets/style_binding.hpp"

#include <QLabel>
#include <QObject>
#include <QWidget>

#include "quillmark/reactive/effect.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

// Keeps one effect alive exactly as long as the widget that owns it.
class EffectHolder : public QObject {
public:
    explicit EffectHolder(QObject* owner) : QObject(owner) {}
    Effect effect;
};

}  // namespace

void bind_effect(QObject& owner, std::function<void()> run) {
    auto* holder = new EffectHolder(&owner);
    holder->effect = Effect(std::move(run));
}

void bind_style(QWidget& widget, std::function<Style()> style) {
    bind_effect(widget, [&widget, style = std::move(style)] { apply_style(widget, style()); });
}

void bind_text(QLabel& label, std::function<QString()> text) {
    bind_effect(label, [&label, text = std::move(text)] {
        const QString value = text();
        // An equal string is skipped, so a signal change that yields the same text leaves the
        // label untouched.
        if (label.text() != value) label.setText(value);
    });
}

}  // namespace quillmark::app
