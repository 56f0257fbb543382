/*
 * Draws the completion list and the function-parameter tip as child frames over a pane's editor.
 * Each box has an effect that reads its popup signal, the split layout and the settings revision,
 * and either hides the box or restyles, fills, places and shows it. Clicks go back through the
 * completion commands or the hint's signals, which run the effect again, so the boxes hold hardly
 * any state of their own. A placement callback registered with the document views moves visible
 * boxes without refilling them. The completion part must be built before the boxes.
 */
#include "editing/editor_popups.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "editing/completion_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/editing/completion_lists.hpp"
#include "quillmark/languages/completion_query.hpp"
#include "quillmark/reactive/graph.hpp"
#include "quillmark/ui/editor_popups.hpp"
#include "quillmark/ui/popup_position.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Alpha is written as 0 to 255 like the other channels, a form Qt style sheets accept: opaque red
// becomes rgba(255,0,0,255).
QString css(Rgba colour) {
    const QColor c = to_qcolor(colour);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The result still contains a %1 for the object name. The multi-argument arg fills its places in
// one pass, so the literal put in for the selector survives and the caller fills it. Naming the
// object keeps the border off the child labels, which are QFrames too.
QString box_sheet(const UiPalette& palette) {
    return QStringLiteral("QFrame#%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 3px; }")
        .arg(QStringLiteral("%1"), css(palette.surface), css(palette.text), css(palette.sunken));
}

// Peeks at the layout, so an effect that places a box does not subscribe through this lookup. Null
// when the pane has no active document.
EditorView* pane_editor(DocumentAccess documents, SplitPane pane) {
    const auto id = documents.cells.split_layout.peek().view(pane).active;
    return id ? documents.views.view(*id, pane) : nullptr;
}

// Puts the box below the caret's line of the pane's editor, or above it near the bottom edge.
void place_box(DocumentAccess documents, SplitPane pane, QWidget& host, QWidget& box, EditorBoxSize size) {
    // The size is set even when the pane has no editor; the box then keeps its old position.
    box.setFixedSize(size.width, size.height);
    EditorView* view = pane_editor(documents, pane);
    if (!view) return;
    QWidget* area = view->viewport();
    const long position = view->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long x = view->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, position);
    const long top = view->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, position);
    const long height = editor_line_height(*view);
    // The box is a child of the host, while Scintilla's points are relative to the viewport, so
    // the viewport's corner is needed in host coordinates.
    const QPoint origin = area->mapTo(&host, QPoint(0, 0));
    const PanePlacement placement{static_cast<float>(origin.x()), static_cast<float>(origin.y()),
                                  static_cast<float>(area->width()), static_cast<float>(area->height())};
    // The vertical value is the bottom of the caret's line: with the origin at 40, the line's top
    // at 100 and a height of 18 it is 158.
    const CaretBox caret{static_cast<float>(origin.x() + x), static_cast<float>(origin.y() + top + height),
                         static_cast<float>(height)};
    const PopupPoint point =
        popup_position_near_caret(placement, caret, static_cast<float>(size.width), static_cast<float>(size.height));
    // The point is taken as an offset from the viewport's corner; adding the origin turns it into
    // a host position.
    box.move(origin.x() + static_cast<int>(point.x), origin.y() + static_cast<int>(point.y));
    box.raise();
}

// Whether the pane is the active view and shows the document (any document without one).
bool shown_in(const AppSignals& cells, SplitPane pane, std::optional<DocumentId> document) {
    // Reads with get, so an effect calling this runs again when the active view or its document
    // changes.
    const SplitLayout layout = cells.split_layout.get();
    if (layout.active_view != pane) return false;
    const auto active = layout.view(pane).active;
    return active && (!document || *active == *document);
}

QString escaped(std::string_view text) {
    // Escaping must come before the line breaks are put in, or the break tags would be escaped too
    // and show as text.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toHtmlEscaped()
        .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// The parameter names of the shown overload, from the completion list of the active language.
std::vector<std::string> shown_parameters(EditorAccess editor, const ParameterHintState& hint) {
    // The first keyword of the same name decides, compared by the list's own case rule. The hint's
    // shown index is used on that keyword's overloads, so it relies on both lists having the same
    // order; an index past the end gives no names.
    const std::optional<std::string> language = active_document_language_name(editor);
    if (!language) return {};
    const auto api = language_completion_keywords(editor.settings.completion_apis, *language);
    if (!api) return {};
    for (const ApiKeyword& keyword : api->keywords) {
        const bool same =
            api->ignore_case ? ascii_lower(keyword.name) == ascii_lower(hint.name) : keyword.name == hint.name;
        if (!same) continue;
        if (hint.shown < keyword.overloads.size()) return keyword.overloads[hint.shown].parameters;
        return {};
    }
    return {};
}

// The tip's text: the shown signature (or the name, or "Function parameters" without a hint) at
// 13 px, the active parameter bold in the accent colour.
QString tip_markup(EditorAccess editor, const ParameterHintState& hint, const std::string& signature,
                   const UiPalette& palette) {
    // Signature text is joined with plus and not passed through arg, so a percent sign followed by
    // a digit in it stays as it is.
    const QString open = QStringLiteral("<span style=\"font-size:13px; color:%1;\">").arg(css(palette.text));
    if (signature.empty()) return open + escaped(hint.name.empty() ? "Function parameters" : hint.name) + "</span>";
    const auto bold =
        parameter_tip_highlight(signature, hint.name, shown_parameters(editor, hint), hint.active_parameter);
    if (!bold) return open + escaped(signature) + "</span>";
    const std::string_view text = signature;
    // The offsets count bytes of the unescaped signature, so it is cut first and each piece
    // escaped on its own. For "max(int a, int b)" with a highlight from 11 to 16, "int b" is bold
    // and the closing bracket follows in the normal colour.
    return open + escaped(text.substr(0, bold->start)) +
           QStringLiteral("<span style=\"font-weight:700; color:%1;\">").arg(css(palette.accent)) +
           escaped(text.substr(bold->start, bold->end - bold->start)) + QStringLiteral("</span>") +
           escaped(text.substr(bold->end)) + QStringLiteral("</span>");
}

// Uses a fixed set of row labels for lists of any length: the effect fills them with the window of
// items around the selected one and hides the rest.
class CompletionBox : public QFrame {
public:
    CompletionBox(AppState& state, SplitPane pane, QWidget& host) : QFrame(&host), state_(state), pane_(pane) {
        setObjectName(QStringLiteral("completion_box"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (auto& row : rows_) {
            row = new PlainLabel(QString(), this);
            row->setFixedHeight(completion_row_height);
            row->setContentsMargins(6, 0, 6, 0);
            column->addWidget(row);
        }
        hide();
        bind_effect(*this, [this, &host] {
            // All three signals are read before the early return, so a hidden box stays
            // subscribed. The two discarded values are read only so that a moved selection or a
            // changed theme draws the list again.
            const std::optional<CompletionPopupState> popup = completion_commands(state_).completion_popup.get();
            (void)completion_commands(state_).completion_selection.get();
            (void)state_.cells().settings_revision.get();
            // The document is checked too, so the list disappears when the active pane switches to
            // another one.
            if (!popup || !shown_in(state_.cells(), pane_, popup->document_id)) {
                hide();
                return;
            }
            const UiPalette palette = make_ui_palette(state_.handles.settings.settings.editor.theme);
            setStyleSheet(box_sheet(palette).arg(objectName()));
            // The window's end is exclusive. If it starts at 4, the third row shows item 6.
            const CompletionRows window = completion_popup_rows(popup->items.size(), popup->selected);
            first_ = window.start;
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                const std::size_t item = window.start + i;
                QLabel* row = rows_[i];
                row->setVisible(item < window.end);
                if (item >= window.end) continue;
                row->setText(QString::fromStdString(popup->items[item]));
                const bool selected = item == popup->selected;
                row->setStyleSheet(
                    selected
                        ? QStringLiteral("background: %1; color: %2;").arg(css(palette.accent), css(palette.on_accent))
                        : QString());
            }
            place_box(state_, pane_, host, *this, completion_box_size(popup->items.size()));
            show();
        });
    }

    // The item index of a visible row, for a click that accepts it.
    std::size_t first_item() const { return first_; }

protected:
    // A click on a row accepts its item, as Enter does on the selected one.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The division works because rows have a fixed height with no spacing or margins between
        // them. A negative position is raised to 0 before the cast to an unsigned type, where it
        // would become a huge row number.
        const auto row = static_cast<std::size_t>(std::max(0, event->position().toPoint().y()) / completion_row_height);
        accept_completion_item(state_, first_ + row);
    }

private:
    AppState& state_;
    SplitPane pane_;
    std::array<QLabel*, completion_visible_rows> rows_{};
    // Index of the item in the top row, as of the effect's last fill; mousePressEvent adds the
    // clicked row to it.
    std::size_t first_ = 0;
};

// Shows one signature at a time with buttons to step and close. The hint carries no document id,
// so the tip appears in whichever pane is active.
class ParameterTipBox : public QFrame {
public:
    ParameterTipBox(AppState& state, SplitPane pane, QWidget& host) : QFrame(&host), state_(state), pane_(pane) {
        setObjectName(QStringLiteral("parameter_tip"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 4, 8, 4);
        // Rich text built here from escaped parts, so the active parameter can be drawn bold.
        signature_ = new QLabel(QString(), this);
        signature_->setTextFormat(Qt::RichText);
        signature_->setWordWrap(true);
        signature_->setObjectName(QStringLiteral("parameter_tip_signature"));
        column->addWidget(signature_, 1);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(5);
        row->addStretch(1);
        // The box is the connection's context object, so the actions' captured pointer to it is
        // not used after its destruction.
        auto button = [&](const char* text, auto action) {
            auto* pressed = new QPushButton(QString::fromUtf8(text), this);
            pressed->setFlat(true);
            connect(pressed, &QPushButton::clicked, this, action);
            row->addWidget(pressed);
            return pressed;
        };
        button("‹", [this] { step(-1); });
        counter_ = new PlainLabel(QString(), this);
        counter_->setObjectName(QStringLiteral("parameter_tip_counter"));
        row->addWidget(counter_);
        button("›", [this] { step(1); });
        argument_ = new PlainLabel(QString(), this);
        argument_->setObjectName(QStringLiteral("parameter_tip_argument"));
        row->addWidget(argument_);
        button("×", [this] { close_parameter_hint(completion_commands(state_)); });
        row->addStretch(1);
        column->addLayout(row);
        hide();
        bind_effect(*this, [this, &host] {
            const std::optional<ParameterHintState> hint = completion_commands(state_).parameter_hint.get();
            (void)completion_commands(state_).parameter_hint_trigger.get();
            (void)state_.cells().settings_revision.get();
            if (!hint || !shown_in(state_.cells(), pane_, std::nullopt)) {
                hide();
                return;
            }
            const UiPalette palette = make_ui_palette(state_.handles.settings.settings.editor.theme);
            setStyleSheet(box_sheet(palette).arg(objectName()));
            // A shown index outside the signatures leaves the text empty, and tip_markup then
            // falls back to the hint's name.
            const bool any = hint->shown < hint->signatures.size();
            const std::string signature = any ? hint->signatures[hint->shown] : std::string();
            signature_->setText(tip_markup(state_, *hint, signature, palette));
            counter_->setText(QString::fromStdString(parameter_tip_counter(hint->shown, hint->signatures.size())));
            // The index starts at 0, so the first parameter reads "Argument 1".
            argument_->setText(QStringLiteral("Argument %1").arg(hint->active_parameter + 1));
            place_box(state_, pane_, host, *this, parameter_tip_size(signature));
            show();
        });
    }

private:
    // "‹" and "›": the neighbouring signature, never before the first nor past the last.
    void step(int direction) {
        const std::optional<ParameterHintState>& hint = completion_commands(state_).parameter_hint.peek();
        if (!hint || hint->signatures.empty()) return;
        const std::size_t last = hint->signatures.size() - 1;
        // Stopping at 0 also keeps the unsigned index from wrapping round. With three signatures
        // the last index is 2, where a further step forward does nothing.
        if ((direction < 0 && hint->shown == 0) || (direction > 0 && hint->shown >= last)) return;
        // Works on a copy, since the peeked hint is the signal's own value and changes only
        // through set.
        ParameterHintState moved = *hint;
        moved.shown = direction < 0 ? moved.shown - 1 : moved.shown + 1;
        // Batched so that the effect, which reads both signals, runs once for the step and not
        // once per write.
        batch([&] {
            completion_commands(state_).parameter_hint.set(std::move(moved));
            completion_commands(state_).parameter_hint_trigger.update([](std::uint64_t& n) { ++n; });
        });
    }

    AppState& state_;
    SplitPane pane_;
    QLabel* signature_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* argument_ = nullptr;
};

}  // namespace

void build_editor_popups(AppState& state, SplitPane pane, QWidget& host) {
    // The host owns both boxes as their Qt parent. The callback below keeps plain pointers to
    // them, so it must not run after the host is destroyed.
    auto* completion = new CompletionBox(state, pane, host);
    auto* tip = new ParameterTipBox(state, pane, host);
    // The boxes follow the caret of the active view only.
    state.document_views().add_popup_placement(pane, [&state, pane, &host, completion, tip] {
        if (state.cells().split_layout.peek().active_view != pane) return;
        if (completion->isVisible()) {
            if (const auto& popup = completion_commands(state).completion_popup.peek())
                place_box(state, pane, host, *completion, completion_box_size(popup->items.size()));
        }
        // The text has not changed here, so the tip keeps the size its effect gave it and only its
        // position is worked out again.
        if (tip->isVisible()) place_box(state, pane, host, *tip, {tip->width(), tip->height()});
    });
}

}  // namespace quillmark::app
