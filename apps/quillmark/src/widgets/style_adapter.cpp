/*
 * Turns a Style into Qt terms. What style sheets can say becomes rules bound to the widget's
 * object name; sizes, alignment, stretch, absolute placement, shadow, opacity and cursor are set
 * on the widget and its layout directly. apply_style runs all of this and may be called again
 * after each theme change. Dynamic properties on the widgets remember what earlier calls did, so
 * that a parent and its children can be styled in either order.
 */
#include "widgets/style_adapter.hpp"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QStyle>
#include <QWidget>
#include <atomic>
#include <cmath>

#include "widgets/plain_label.hpp"

namespace quillmark::app {
namespace {

// Alpha is written on the same 0 to 255 scale that to_qcolor hands to QColor, not as the 0 to 1
// fraction of web CSS.
QString colour_css(Rgba c) { return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.r).arg(c.g).arg(c.b).arg(c.a); }

// QString::number ignores the locale, so the decimal sign is a point in every language, as the
// style sheet needs.
QString px_css(float v) { return QString::number(static_cast<double>(v), 'g', 6) + QStringLiteral("px"); }

// Halves round away from zero: 12.5 gives 13 and -12.5 gives -13.
int round_px(float v) { return static_cast<int>(std::lround(v)); }

// Asks whether a side is set, not whether it is above zero: an explicit 0 counts, and so can
// override a default.
template <typename T>
bool any_side(const Sides<T>& s) {
    return s.left || s.top || s.right || s.bottom;
}

// One set side writes all four, with 0 for the others: a border of only left 2 gives top, right
// and bottom 0px and left 2px. The suffix goes after the side, as in border-left-width.
void add_sides(QString& out, const char* property, const Sides<float>& s, const char* suffix = "") {
    if (!any_side(s)) return;
    const std::pair<const char*, const std::optional<float>*> sides[] = {
        {"top", &s.top}, {"right", &s.right}, {"bottom", &s.bottom}, {"left", &s.left}};
    for (const auto& [name, value] : sides) {
        out += QStringLiteral("%1-%2%3: %4; ").arg(property, name, suffix, px_css(value->value_or(0)));
    }
}

// Paint and box declarations of one rule.
QString declarations(const Style& s) {
    QString out;
    if (s.background) out += QStringLiteral("background-color: %1; ").arg(colour_css(*s.background));
    if (s.text_colour) out += QStringLiteral("color: %1; ").arg(colour_css(*s.text_colour));
    if (any_side(s.border)) {
        add_sides(out, "border", s.border, "-width");
        // Without a line style the widths alone would draw no border.
        out += QStringLiteral("border-style: solid; ");
    }
    if (s.border_colour) out += QStringLiteral("border-color: %1; ").arg(colour_css(*s.border_colour));
    if (s.radius) out += QStringLiteral("border-radius: %1; ").arg(px_css(*s.radius));
    add_sides(out, "padding", s.padding);
    add_sides(out, "margin", s.margin);
    if (s.font_size) out += QStringLiteral("font-size: %1px; ").arg(round_px(*s.font_size));
    if (s.bold) out += *s.bold ? QStringLiteral("font-weight: bold; ") : QStringLiteral("font-weight: normal; ");
    return out;
}

// Text settings also reach the labels and buttons inside, as text settings inherit.
QString inherited_declarations(const Style& s) {
    // Box settings stay out, or each inner label would repeat the background and border of its
    // container.
    QString out;
    if (s.text_colour) out += QStringLiteral("color: %1; ").arg(colour_css(*s.text_colour));
    if (s.font_size) out += QStringLiteral("font-size: %1px; ").arg(round_px(*s.font_size));
    if (s.bold) out += *s.bold ? QStringLiteral("font-weight: bold; ") : QStringLiteral("font-weight: normal; ");
    return out;
}

QString pseudo(StyleState state) {
    switch (state) {
        case StyleState::hover:
            return QStringLiteral(":hover");
        case StyleState::focus:
        case StyleState::focus_visible:  // Qt tells no keyboard focus apart
            return QStringLiteral(":focus");
        case StyleState::selected:
            // Qt has no such state for plain widgets, so a dynamic property stands in, switched by
            // set_selected_state.
            return QStringLiteral("[%1=\"true\"]").arg(QLatin1String(selected_property));
        case StyleState::disabled:
            return QStringLiteral(":disabled");
        case StyleState::active:
            return QStringLiteral(":pressed");
    }
    return {};
}

// Weakest first: between rules of equal specificity Qt lets the later one win. A widget that is
// both hovered and pressed thus gets the pressed look, and a disabled one looks disabled even when
// selected.
constexpr StyleState precedence[] = {StyleState::hover,    StyleState::focus,         StyleState::selected,
                                     StyleState::disabled, StyleState::focus_visible, StyleState::active};

void add_rule(QString& sheet, const QStringList& selectors, const QString& body) {
    // States that change only things outside the sheet, such as opacity, have no declarations and
    // write no rule.
    if (body.isEmpty() || selectors.isEmpty()) return;
    sheet += selectors.join(QStringLiteral(", ")) + QStringLiteral(" { ") + body + QStringLiteral("}\n");
}

// Rules of a style and its states for the given selectors. State rules come in the order of
// precedence; a state nested in an earlier one is more specific in Qt, so each later state is
// also written combined with those parents to keep winning.
void add_style_rules(QString& sheet, const Style& style, const QStringList& selectors, bool inherit) {
    add_rule(sheet, selectors, declarations(style));
    // Comes before the state rules. Only the widget's own style inherits this way; class rules are
    // added without it.
    if (inherit) {
        QStringList inner;
        for (const auto& sel : selectors) {
            inner << sel + QStringLiteral(" QLabel") << sel + QStringLiteral(" QAbstractButton");
        }
        add_rule(sheet, inner, inherited_declarations(style));
    }
    QStringList nesting_parents;
    for (StyleState state : precedence) {
        const Style* entry = style.state(state);
        if (entry == nullptr) continue;
        QStringList state_selectors;
        for (const auto& sel : selectors) {
            state_selectors << sel + pseudo(state);
            // If hover holds a nested selected state, that rule has two conditions and would beat
            // a plain :pressed. Writing :hover:pressed as well, further down the sheet, lets the
            // pressed look win again.
            for (const auto& parent : nesting_parents) {
                // Both focus states map to :focus, which must not be combined with itself.
                if (parent != pseudo(state)) state_selectors << sel + parent + pseudo(state);
            }
        }
        add_rule(sheet, state_selectors, declarations(*entry));
        // One level of nesting is written; states inside a nested style are not read.
        for (const auto& nested : entry->states) {
            QStringList nested_selectors;
            for (const auto& sel : state_selectors) nested_selectors << sel + pseudo(nested.state);
            add_rule(sheet, nested_selectors, declarations(nested.style));
        }
        // Added only after the state's own rules, so just the later states are combined with it.
        if (!entry->states.empty()) nesting_parents << pseudo(state);
    }
}

// The space makes these descendant selectors, so they reach matching widgets at any depth. An
// empty result means the class has no rule here, and style_sheet_for skips it.
QString class_selector(const QString& base, StyleClass cls) {
    switch (cls) {
        case StyleClass::buttons:
            return base + QStringLiteral(" [%1=\"true\"]").arg(QLatin1String(button_marker_property));
        case StyleClass::scroll_handle:
            return base + QStringLiteral(" QScrollBar::handle");
        case StyleClass::scroll_track:
            return base + QStringLiteral(" QScrollBar");
        case StyleClass::editor:
        case StyleClass::gutter:
            break;  // the editor component takes its colours from the editor style
    }
    return {};
}

// Counts up for the whole process and so never gives two widgets the same generated name.
QString fresh_object_name() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("qm_style_%1").arg(++counter);
}

Qt::CursorShape cursor_shape(Cursor cursor) {
    switch (cursor) {
        case Cursor::pointer:
            return Qt::PointingHandCursor;
        case Cursor::text:
            return Qt::IBeamCursor;
        case Cursor::column_resize:
            return Qt::SplitHCursor;
        case Cursor::row_resize:
            return Qt::SplitVCursor;
        case Cursor::default_pointer:
            break;
    }
    return Qt::ArrowCursor;
}

// Looks into the classes too, because a hover look may belong to the widgets inside.
bool has_hover(const Style& style) {
    if (style.state(StyleState::hover) != nullptr) return true;
    for (const auto& entry : style.classes) {
        if (has_hover(entry.style)) return true;
    }
    return false;
}

// Set on a widget whose style fills its parent across (full width, full height), and on a box
// the alignment its style gives the children.
constexpr const char* fills_width_property = "quillmark_fills_width";
constexpr const char* fills_height_property = "quillmark_fills_height";
// Kept as an int of alignment flags on the parent, so a child styled later can still pick it up.
constexpr const char* child_alignment_property = "quillmark_child_alignment";

bool is_row(const QBoxLayout& box) {
    return box.direction() == QBoxLayout::LeftToRight || box.direction() == QBoxLayout::RightToLeft;
}

// A child that fills the box across keeps its full size there, as it does under items centre;
// the alignment alone would shrink it to its hint.
void align_child(QBoxLayout& box, QWidget& child, Qt::Alignment alignment) {
    const bool row = is_row(box);
    // In a row aligned to the centre both ways, a child of full height loses the vertical flag and
    // keeps the horizontal one; without a vertical flag the layout stretches it over the height.
    if (child.property(row ? fills_height_property : fills_width_property).toBool()) {
        alignment &= row ? ~Qt::AlignVertical_Mask : ~Qt::AlignHorizontal_Mask;
    }
    box.setAlignment(&child, alignment);
}

// Styled after its parent box: the child takes the box's alignment anew.
void realign_in_parent(QWidget& w) {
    QWidget* parent = w.parentWidget();
    auto* box = parent != nullptr ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
    // The parent may have no box layout, or the child may sit outside it, as an absolutely placed
    // one can. Then there is nothing to align.
    if (box == nullptr || box->indexOf(&w) < 0) return;
    const QVariant alignment = parent->property(child_alignment_property);
    // A parent whose style never set items or justify has no such property, and the child's
    // alignment is left as it is.
    if (alignment.isValid()) align_child(*box, w, Qt::Alignment::fromInt(alignment.toInt()));
}

// One axis of the size: fixed, full (expanding) or a share of the parent.
void apply_axis(QWidget& w, const Style& s, Qt::Orientation axis) {
    const bool horizontal = axis == Qt::Horizontal;
    const auto& length = horizontal ? s.width : s.height;
    const auto min = horizontal ? s.min_width : s.min_height;
    const auto max = horizontal ? s.max_width : s.max_height;
    // Starts from the present policy, so an axis for which the style says nothing keeps the one it
    // has.
    QSizePolicy policy = w.sizePolicy();
    auto set_policy = [&](QSizePolicy::Policy p) {
        horizontal ? policy.setHorizontalPolicy(p) : policy.setVerticalPolicy(p);
    };
    int lo = min ? round_px(*min) : 0;
    // Qt's value for no limit; together with the 0 above it clears limits left by an earlier
    // style.
    int hi = max ? round_px(*max) : QWIDGETSIZE_MAX;
    if (length && length->unit == Length::Unit::px) {
        // The maximum caps a fixed length, while the minimum plays no part: a width of 300 with a
        // maximum of 200 gives exactly 200.
        lo = hi = std::min(round_px(length->value), hi);
        set_policy(QSizePolicy::Fixed);
    } else if (length && length->value >= 100) {
        set_policy(QSizePolicy::Expanding);
    } else if (length && w.parentWidget() != nullptr) {
        // A share is worked out once from the parent's present contents: 25 percent of 800 gives a
        // fixed 200. It follows a resized parent only when the style is applied again.
        const QRect area = w.parentWidget()->contentsRect();
        const int share = round_px((horizontal ? area.width() : area.height()) * length->value / 100.0f);
        lo = hi = share;
        set_policy(QSizePolicy::Fixed);
    } else if (s.shrink && *s.shrink == 0 && !length) {
        // The size hint becomes the least size, so the layout cannot squeeze the widget below it.
        set_policy(QSizePolicy::Minimum);
    }
    // Growing overrides the policies chosen above, except for a length in pixels, which stays
    // fixed.
    if (s.grow && *s.grow > 0 && !(length && length->unit == Length::Unit::px)) set_policy(QSizePolicy::Expanding);
    horizontal ? w.setMinimumWidth(lo) : w.setMinimumHeight(lo);
    horizontal ? w.setMaximumWidth(hi) : w.setMaximumHeight(hi);
    w.setSizePolicy(policy);
    const bool fills = length && length->unit == Length::Unit::percent && length->value >= 100;
    const char* fills_property = horizontal ? fills_width_property : fills_height_property;
    // Only a change needs the walk through the parent's layout; align_child reads the new value,
    // so it is stored first.
    if (w.property(fills_property).toBool() != fills) {
        w.setProperty(fills_property, fills);
        realign_in_parent(w);
    }
}

void apply_box_layout(QWidget& w, const Style& s) {
    auto* box = qobject_cast<QBoxLayout*>(w.layout());
    if (box == nullptr) return;
    if (s.gap) box->setSpacing(round_px(*s.gap));
    if (s.direction) {
        box->setDirection(*s.direction == Direction::row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    // Read after the direction is set, since the alignment flags below depend on it.
    const bool row = is_row(*box);
    Qt::Alignment alignment;
    // justify works along the box and items across it, so the same setting needs a horizontal flag
    // in a row and a vertical one in a column.
    if (s.justify == Justify::centre) alignment |= row ? Qt::AlignHCenter : Qt::AlignVCenter;
    if (s.justify == Justify::start) alignment |= row ? Qt::AlignLeft : Qt::AlignTop;
    if (s.items == ItemsAlign::centre) alignment |= row ? Qt::AlignVCenter : Qt::AlignHCenter;
    if (s.items == ItemsAlign::start) alignment |= row ? Qt::AlignTop : Qt::AlignLeft;
    if (s.items || s.justify) {
        w.setProperty(child_alignment_property, alignment.toInt());
        for (int i = 0; i < box->count(); ++i) {
            // Spacers and nested layouts have no widget and are passed over.
            if (QWidget* child = box->itemAt(i)->widget()) align_child(*box, *child, alignment);
        }
    }
    // A frame gets its padding and border from the style sheet; other containers need them as margins.
    if (qobject_cast<QFrame*>(&w) == nullptr) {
        auto side = [&](const std::optional<float>& pad, const std::optional<float>& border) {
            // Padding and border are added before rounding: 4.4 and 1.4 give 6, where rounding
            // each one first would give 5.
            return round_px(pad.value_or(0) + border.value_or(0));
        };
        box->setContentsMargins(side(s.padding.left, s.border.left), side(s.padding.top, s.border.top),
                                side(s.padding.right, s.border.right), side(s.padding.bottom, s.border.bottom));
    } else {
        // Margins here would come on top of the sheet's padding and count it twice.
        box->setContentsMargins(0, 0, 0, 0);
    }
}

void apply_stretch(QWidget& w, const Style& s) {
    const int stretch = s.grow ? round_px(*s.grow) : 0;
    // Finding the widget in its layout walks the layout: in a row of thousands (the tab strip)
    // that walk, once a widget, is the cost. A widget never given a stretch has none to clear.
    static const char* const applied_stretch = "quillmark_applied_stretch";
    const QVariant applied = w.property(applied_stretch);
    // Going back from 1 to 0 still gets past this test, because the 1 was recorded.
    if (stretch == 0 && (!applied.isValid() || applied.toInt() == 0)) return;
    QWidget* parent = w.parentWidget();
    auto* box = parent != nullptr ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
    // Nothing is recorded for a widget that is not in the box yet, so the next call tries again.
    if (box == nullptr || box->indexOf(&w) < 0) return;
    box->setStretchFactor(&w, stretch);
    w.setProperty(applied_stretch, stretch);
}

void apply_placement(QWidget& w, const Style& s) {
    if (s.placement != StylePlacement::absolute || w.parentWidget() == nullptr) return;
    // Taken from the parent's size at this moment; nothing here follows a later resize.
    const QSize area = w.parentWidget()->size();
    auto resolve = [](const std::optional<Length>& l, int whole) -> std::optional<int> {
        if (!l) return std::nullopt;
        return l->unit == Length::Unit::px ? round_px(l->value) : round_px(whole * l->value / 100.0f);
    };
    const int width = resolve(s.width, area.width()).value_or(w.sizeHint().width());
    const int height = resolve(s.height, area.height()).value_or(w.sizeHint().height());
    int x = resolve(s.inset.left, area.width()).value_or(0);
    // The right inset counts only without a left one: in a parent of 800, a width of 200 and a
    // right inset of 10 give x = 590.
    if (!s.inset.left && s.inset.right) x = area.width() - width - *resolve(s.inset.right, area.width());
    const int y = resolve(s.inset.top, area.height()).value_or(0);
    w.setGeometry(x + round_px(s.translate_x.value_or(0)), y, width, height);
    if (s.z_index && *s.z_index > 0) w.raise();
}

// Keeps a widget's opacity, which may differ while it is disabled, in step with its enabled state.
class OpacityKeeper : public QObject {
public:
    explicit OpacityKeeper(QWidget& widget) : QObject(&widget), widget_(widget) {
        // The class has no Q_OBJECT macro, so apply_opacity finds the keeper by this name and not
        // by its type.
        setObjectName(QStringLiteral("qm_opacity_keeper"));
        widget.installEventFilter(this);
    }

    void set(float normal, float disabled) {
        normal_ = normal;
        disabled_ = disabled;
        refresh();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) refresh();
        // Only looks on; the widget still handles the event itself.
        return false;
    }

private:
    void refresh() {
        const float opacity = widget_.isEnabled() ? normal_ : disabled_;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget_.graphicsEffect());
        if (opacity >= 1.0f) {
            // Setting null also deletes the effect, so a fully opaque widget is drawn directly
            // again.
            if (effect != nullptr) widget_.setGraphicsEffect(nullptr);
            return;
        }
        if (effect == nullptr) {
            if (widget_.graphicsEffect() != nullptr) return;  // a shadow takes the one effect slot
            effect = new QGraphicsOpacityEffect(&widget_);
            widget_.setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }

    QWidget& widget_;
    float normal_ = 1.0f, disabled_ = 1.0f;
};

void apply_opacity(QWidget& w, const Style& s) {
    const float normal = s.opacity.value_or(1.0f);
    const Style* disabled_state = s.state(StyleState::disabled);
    // A disabled state without an opacity of its own uses the normal one.
    const float disabled = disabled_state != nullptr && disabled_state->opacity ? *disabled_state->opacity : normal;
    // The cast relies on this name being used for an OpacityKeeper alone. Searching direct
    // children only keeps a keeper of some inner widget from being taken for this one's.
    auto* keeper = static_cast<OpacityKeeper*>(
        w.findChild<QObject*>(QStringLiteral("qm_opacity_keeper"), Qt::FindDirectChildrenOnly));
    if (keeper == nullptr) {
        // A style that dims only when disabled needs its keeper now, while the widget is still
        // enabled. An existing keeper is always updated, which is how a return to full opacity
        // removes the effect.
        if (normal >= 1.0f && disabled >= 1.0f) return;
        keeper = new OpacityKeeper(w);
    }
    keeper->set(normal, disabled);
}

void apply_effects(QWidget& w, const Style& s) {
    if (s.shadow_blur) {
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(w.graphicsEffect());
        if (shadow == nullptr) {
            shadow = new QGraphicsDropShadowEffect(&w);
            // Qt deletes the effect that was there, such as an opacity effect, since a widget
            // holds only one.
            w.setGraphicsEffect(shadow);
        }
        shadow->setBlurRadius(*s.shadow_blur);
        // Without an offset the shadow spreads evenly on all sides.
        shadow->setOffset(0, 0);
        shadow->setColor(s.shadow_colour ? to_qcolor(*s.shadow_colour) : QColor(Qt::black));
    } else if (qobject_cast<QGraphicsDropShadowEffect*>(w.graphicsEffect()) != nullptr) {
        w.setGraphicsEffect(nullptr);
    }
}

}  // namespace

QColor to_qcolor(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

QString style_declarations(const Style& style) { return declarations(style); }

QString style_sheet_for(const Style& style, const QString& object_name) {
    QString sheet;
    // A widget's sheet also applies to its children, so each rule has to name the widget it is
    // meant for.
    const QString self = QStringLiteral("#") + object_name;
    add_style_rules(sheet, style, {self}, true);
    for (const auto& entry : style.classes) {
        const QString selector = class_selector(self, entry.cls);
        if (!selector.isEmpty()) add_style_rules(sheet, entry.style, {selector}, false);
    }
    return sheet;
}

// Call this once the widget has its parent and, for a container, its layout: shares, stretch,
// placement and child alignment are worked out from them and skipped where they are absent.
void apply_style(QWidget& w, const Style& style) {
    if (w.objectName().isEmpty()) w.setObjectName(fresh_object_name());
    // Buttons paint their own box (with their pressed state); a second fill would double a translucent one.
    if (qobject_cast<QAbstractButton*>(&w) == nullptr) w.setAttribute(Qt::WA_StyledBackground, true);
    // Makes Qt repaint the widget when the pointer enters or leaves it.
    if (has_hover(style)) w.setAttribute(Qt::WA_Hover, true);
    const QString sheet = style_sheet_for(style, w.objectName());
    // Setting a sheet makes Qt restyle the widget and everything in it, even when the text is the
    // same.
    if (w.styleSheet() != sheet) w.setStyleSheet(sheet);

    apply_axis(w, style, Qt::Horizontal);
    apply_axis(w, style, Qt::Vertical);
    apply_box_layout(w, style);
    apply_stretch(w, style);
    // Follows the two axes because setGeometry keeps within the minimum and maximum sizes they
    // set.
    apply_placement(w, style);
    // Goes before the opacity: a shadow that is dropped here frees the effect slot for it in the
    // same call.
    apply_effects(w, style);
    apply_opacity(w, style);
    if (style.cursor) {
        w.setCursor(cursor_shape(*style.cursor));
    } else {
        // The widget then shows its parent's cursor again.
        w.unsetCursor();
    }
    if (auto* label = qobject_cast<PlainLabel*>(&w)) label->set_elide(style.ellipsis.value_or(false));
    // The style decides here, whatever setVisible said before, so callers that hide a widget
    // themselves must do so again afterwards. Styling neither opens nor closes a window.
    if (!w.isWindow()) w.setVisible(!style.hidden());
}

// For top-level windows: only the sheet and the layout are set, while size, cursor, effects and
// visibility stay with the window.
void apply_window_style(QWidget& window, const Style& style) {
    if (window.objectName().isEmpty()) window.setObjectName(fresh_object_name());
    window.setAttribute(Qt::WA_StyledBackground, true);
    const QString sheet = style_sheet_for(style, window.objectName());
    if (window.styleSheet() != sheet) window.setStyleSheet(sheet);
    apply_box_layout(window, style);
}

void apply_menu_bar_style(QMenuBar& menu_bar, const Style& bar, const Style& title) {
    if (menu_bar.objectName().isEmpty()) menu_bar.setObjectName(fresh_object_name());
    const QString self = QStringLiteral("QMenuBar#") + menu_bar.objectName();
    QString sheet;
    // The gap becomes the spacing between titles, as a menu bar has no box layout to carry it. It
    // is written even at 0.
    add_rule(sheet, {self}, declarations(bar) + QStringLiteral("spacing: %1; ").arg(px_css(bar.gap.value_or(0))));
    add_rule(sheet, {self + QStringLiteral("::item")}, declarations(title));
    if (const Style* hover = title.state(StyleState::hover)) {
        // Titles are parts of the bar and not widgets; Qt reports the one under the pointer as
        // selected.
        add_rule(sheet, {self + QStringLiteral("::item:selected")}, declarations(*hover));
    }
    // Comes after the hover rule because an open title can match both, and the later one wins.
    if (const Style* pressed = title.state(StyleState::active)) {
        add_rule(sheet, {self + QStringLiteral("::item:pressed")}, declarations(*pressed));
    }
    if (menu_bar.styleSheet() != sheet) menu_bar.setStyleSheet(sheet);
    // Only a height in pixels is taken over; a percentage leaves the bar's own height.
    if (bar.height && bar.height->unit == Length::Unit::px) menu_bar.setFixedHeight(round_px(bar.height->value));
    if (!menu_bar.isWindow()) menu_bar.setVisible(!bar.hidden());
}

void set_selected_state(QWidget& w, bool selected) {
    // A property that was never set reads as false, so a first call with false does nothing.
    if (w.property(selected_property).toBool() == selected) return;
    w.setProperty(selected_property, selected);
    // Qt does not look at property selectors again when a property changes; polishing anew makes
    // it match the rules with the new value.
    w.style()->unpolish(&w);
    w.style()->polish(&w);
    w.update();
}

QPalette make_qt_palette(const UiPalette& p) {
    QPalette palette;
    palette.setColor(QPalette::Window, to_qcolor(p.window));
    palette.setColor(QPalette::WindowText, to_qcolor(p.text));
    palette.setColor(QPalette::Base, to_qcolor(p.field));
    palette.setColor(QPalette::AlternateBase, to_qcolor(p.stripe));
    palette.setColor(QPalette::Text, to_qcolor(p.text));
    palette.setColor(QPalette::Button, to_qcolor(p.surface));
    palette.setColor(QPalette::ButtonText, to_qcolor(p.text));
    palette.setColor(QPalette::Highlight, to_qcolor(p.accent));
    palette.setColor(QPalette::HighlightedText, to_qcolor(p.on_accent));
    palette.setColor(QPalette::ToolTipBase, to_qcolor(p.field));
    palette.setColor(QPalette::ToolTipText, to_qcolor(p.text));
    palette.setColor(QPalette::PlaceholderText, to_qcolor(at_percent(p.text, 55)));
    palette.setColor(QPalette::Mid, to_qcolor(p.sunken));
    palette.setColor(QPalette::Midlight, to_qcolor(p.hover));
    // Disabled text is the text colour dimmed as disabled views are (opacity 0.42), in both
    // themes; the style's etched shadow under it takes the window colour, so a disabled menu row
    // never shows a bright double of its text.
    palette.setColor(QPalette::Light, to_qcolor(p.window));
    const QColor dimmed = to_qcolor(composite_over(at_percent(p.text, 42), p.window));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // setColor without a group writes the role for all groups, so the disabled colours have to
        // come after the general ones or be overwritten.
        palette.setColor(QPalette::Disabled, role, dimmed);
    }
    return palette;
}

}  // namespace quillmark::app
