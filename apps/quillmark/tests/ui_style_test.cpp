// The style adapter and shared views, checked by pixel probes of widgets rendered offscreen.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <map>

#include "editor_area/tab_bar_view.hpp"
#include "pixel_checks.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/ui/editor_styles.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/toolbar_styles.hpp"
#include "shell/main_window.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/editor_style_adapter.hpp"
#include "widgets/icon_view.hpp"
#include "widgets/icons.hpp"
#include "widgets/status_bar_view.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/ui_language.hpp"
#include "widgets/view_builders.hpp"
#include "widgets/window_theme.hpp"

namespace quillmark::app {
namespace {

// The expected colours in most probes come from these two palettes, the same ones that are passed
// to the style functions, so a changed palette value needs no change in those tests.
const UiPalette light = make_ui_palette(Theme::light);
const UiPalette dark = make_ui_palette(Theme::dark);

// QWidget::grab renders the widget with its children even when it is not on screen. The fixed
// ARGB32 format gives the probes the same pixel layout whatever the platform's pixmaps use.
QImage snapshot(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

using testing::blended;
using testing::near;

TEST(StyleAdapter, BackgroundFollowsTheThemeAndBordersBlend) {
    QFrame frame;
    frame.resize(120, 40);
    apply_style(frame, style_status_bar(light, true, WindowMode::normal));
    QImage image = snapshot(frame);
    EXPECT_TRUE(near(image.pixelColor(60, 20), to_qcolor(light.surface)));
    // The 1 px top border: text at 18 % over the window's own fill.
    EXPECT_TRUE(near(image.pixelColor(60, 0), blended(at_percent(light.text, 18), light.surface), 4));

    // The same frame is styled again without being rebuilt, so the light fill has to be replaced,
    // not painted over or kept.
    apply_style(frame, style_status_bar(dark, true, WindowMode::normal));
    image = snapshot(frame);
    EXPECT_TRUE(near(image.pixelColor(60, 20), to_qcolor(dark.surface)));
}

// A dialog body whose buttons: entry gives marked buttons a fill, a hover tint and a pressed look.
Style body_with_buttons(const UiPalette& p) {
    // Used twice below: for a hovered button, and for a hovered button that also has the focus.
    const Style hover = Style{}.set_background(at_percent(p.accent, 34));
    Style buttons;
    buttons.set_background(p.surface).set_text_colour(p.text).set_border_colour(at_percent(p.text, 24));
    buttons.on(StyleState::hover, hover);
    buttons.on(StyleState::active, Style{}.set_background(at_percent(p.accent, 68)).set_text_colour(p.on_accent));
    // A state nested in a state: the focus look carries its own hover entry, so the tint is also
    // defined for a button that is focused and hovered at once.
    buttons.on(StyleState::focus, Style{}.on(StyleState::hover, hover));
    Style body;
    body.full_size().set_padding(16).set_gap(12).set_background(p.window).set_text_colour(p.text);
    return std::move(body.for_class(StyleClass::buttons, buttons));
}

// No style is ever applied to the buttons themselves. Their look has to come down from the body's
// class entry, and has to follow hover and press without another apply_style call.
TEST(StyleAdapter, ButtonsEntryReachesMarkedButtonsInEveryState) {
    QFrame body;
    auto* layout = new QVBoxLayout(&body);
    auto button = make_text_button([] { return QStringLiteral("Apply"); }, nullptr);
    QAbstractButton* probe = button.get();
    layout->addWidget(button.release());
    apply_style(body, body_with_buttons(light));
    body.resize(200, 120);
    body.show();
    const QPoint centre = probe->geometry().center();

    // Reads 3 px inside the button's left edge at mid-height, which is past the border and before
    // the caption, so the colour found is the fill. It grabs a new image on each call and so sees
    // the button's current state.
    auto pixel_beside_text = [&] {
        const QImage image = snapshot(body);
        return image.pixelColor(probe->geometry().left() + 3, centre.y());
    };
    EXPECT_TRUE(near(pixel_beside_text(), to_qcolor(light.surface)));

    // The hover is asserted first, because without it the next probe would just read the normal
    // fill. The tint is 34 % accent over the window colour, not over the surface: the hover
    // background replaces the normal one and the body shows through.
    QTest::mouseMove(probe, probe->rect().center());
    ASSERT_TRUE(probe->underMouse());
    EXPECT_TRUE(near(pixel_beside_text(), blended(at_percent(light.accent, 34), light.window), 4));

    // The pointer is still over the button, so hover and pressed hold together and the pressed
    // look must win: 68 % accent instead of 34 %.
    probe->setDown(true);
    EXPECT_TRUE(near(pixel_beside_text(), blended(at_percent(light.accent, 68), light.window), 4));
    EXPECT_EQ(probe->property(button_marker_property).toBool(), true);
    probe->setDown(false);

    // A button around any view gets the same look from the enclosing style.
    auto framed = make_button(new PlainLabel(QStringLiteral("<b>x</b>")), nullptr);
    // The raw pointer is taken before release() hands the button to the layout, whose parent
    // widget then owns it.
    ButtonView* outlined = framed.get();
    layout->addWidget(framed.release());
    // This button was added after the body had been styled. Applying the body's style again has to
    // reach it, and in the dark palette this time.
    apply_style(body, body_with_buttons(dark));
    body.resize(200, 160);
    QCoreApplication::processEvents();  // a widget added to a shown layout shows from the event loop
    const QImage image = snapshot(body);
    ASSERT_TRUE(outlined->isVisible());
    EXPECT_TRUE(near(image.pixelColor(outlined->geometry().left() + 3, outlined->geometry().center().y()),
                     to_qcolor(dark.surface)));
    // Plain text format keeps the tags of "<b>x</b>" visible as characters instead of making the x
    // bold.
    EXPECT_EQ(static_cast<PlainLabel*>(outlined->child_view())->textFormat(), Qt::PlainText);
}

TEST(SharedViews, TextButtonCaptionFollowsItsClosure) {
    // Both closures capture by reference, so the test can change the caption and count clicks from
    // outside. The button does not watch the variable: a new caption is taken over by
    // refresh_caption.
    QString caption = QStringLiteral("\u25CB English");
    int clicks = 0;
    auto button = make_text_button([&] { return caption; }, [&] { ++clicks; });
    EXPECT_EQ(button->text(), caption);
    caption = QStringLiteral("Save & close");
    button->refresh_caption();
    // Qt reads a single & in a button's text as the mark of a shortcut letter. The caption's & is
    // therefore doubled, and "Save & close" is shown with its ampersand.
    EXPECT_EQ(button->text(), QStringLiteral("Save && close"));
    button->click();
    EXPECT_EQ(clicks, 1);
}

// The children are already in the layout when they are styled, since settings such as grow are
// kept by the layout, as a stretch factor, and not by the child widget.
TEST(StyleAdapter, LayoutSettingsAndVisibility) {
    QFrame parent;
    auto* row = new QHBoxLayout(&parent);
    auto* fixed = new QFrame;
    auto* growing = new QFrame;
    row->addWidget(fixed);
    row->addWidget(growing);
    // A later style replaces the earlier one as a whole.
    apply_style(*fixed, Style{}.set_min_width(28).set_padding_x(6));
    apply_style(*fixed, Style{}.set_size(38, 24));
    apply_style(*growing, Style{}.full_size().set_grow(1).set_basis(0).set_min_width(0).set_min_height(0));
    apply_style(parent, Style{}.row().set_gap(6));
    // Minimum and maximum both become 38, which fixes the width. The 28 from the first style is
    // gone.
    EXPECT_EQ(fixed->minimumWidth(), 38);
    EXPECT_EQ(fixed->maximumWidth(), 38);
    EXPECT_EQ(row->spacing(), 6);
    // Index 1 is the growing child, the second widget added to the row; its set_grow(1) arrives
    // here as the stretch.
    EXPECT_EQ(row->stretch(1), 1);
    EXPECT_EQ(growing->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // isVisible is false for any child of a hidden parent, so without this show() the last check
    // could not succeed and the one before it would prove nothing.
    parent.show();
    apply_style(*growing, Style{}.display_none());
    EXPECT_FALSE(growing->isVisible());
    apply_style(*growing, Style{});
    EXPECT_TRUE(growing->isVisible());
}

// Under items centre a child that fills the row's height keeps it, whether it was styled before
// or after the row, and loses it again with a style that no longer fills; a child of its own
// height is centred.
TEST(StyleAdapter, ItemsCentreKeepsFullHeightChildrenFull) {
    // The expected rectangles start at y 0 and are 120 high, the parent's whole height, so the
    // layout's default margins must be gone once the row is styled.
    QWidget parent;
    parent.resize(200, 120);
    auto* row = new QHBoxLayout(&parent);
    auto* before = new QWidget;
    auto* after = new QWidget;
    auto* centred = new QWidget;
    for (QWidget* child : {before, after, centred}) row->addWidget(child);
    // One full-height child is styled before the row and one after it, because the alignment has
    // to come out right from either side: when the row's style visits its children, and when a
    // child's style is applied in a row already centred.
    apply_style(*before, Style{}.set_width(40).full_height());
    apply_style(*centred, Style{}.set_size(40, 30));
    apply_style(parent, Style{}.items_centre());
    apply_style(*after, Style{}.set_width(40).full_height());
    parent.show();
    // Computes the geometry now; otherwise it could wait for a later layout pass and the checks
    // would read old rectangles.
    row->activate();
    for (QWidget* child : {before, after}) {
        EXPECT_EQ(child->geometry(), QRect(child->x(), 0, 40, 120));
    }
    // A 30 px child in 120 px sits at y 45 to 74, and its centre rounds down to 59, as does the
    // centre of the parent's 0 to 119.
    EXPECT_EQ(centred->geometry().center().y(), parent.rect().center().y());
    // The child gives up its full height for a fixed 30 px, so the alignment that let it fill the
    // row has to be replaced by centring.
    apply_style(*after, Style{}.set_size(40, 30));
    row->activate();
    EXPECT_EQ(after->geometry().center().y(), parent.rect().center().y());
}

TEST(StyleAdapter, MenuBarTakesTheTranslucentColours) {
    QFrame window;
    auto* column = new QVBoxLayout(&window);
    // Without margins the bar spans the window's 300 px, so x 250 lies well to the right of the
    // single "File" title and shows the bare bar.
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar;
    bar->addMenu(QStringLiteral("File"));
    column->addWidget(bar);
    column->addStretch(1);
    apply_menu_bar_style(*bar, style_menu_bar(dark), style_menu_title_button(dark));
    window.resize(300, 80);
    window.show();
    // With a height of 27, row 26 is the bar's last one. The second probe below reads the divider
    // there, as a translucent colour over the surface.
    EXPECT_EQ(bar->height(), 27);
    const QImage image = snapshot(*bar);
    EXPECT_TRUE(near(image.pixelColor(250, 12), to_qcolor(dark.surface)));
    EXPECT_TRUE(near(image.pixelColor(250, 26), blended(derive_translucent_colors(dark).divider, dark.surface), 4));
}

// The style closure runs once when it is bound and again whenever a signal it has read changes.
// The expected runs are: 1 on binding, 2 for the dark theme, 3 for the revision, 4 for the return
// to light.
TEST(StyleBinding, ThemeChangeRestylesWithoutRebuilding) {
    Signal<Theme> theme(Theme::light);
    Signal<int> revision(0);
    int runs = 0;
    auto frame = std::make_unique<QFrame>();
    frame->resize(60, 30);
    bind_style(*frame, [&] {
        ++runs;
        (void)revision.get();  // any settings change re-runs a themed style
        return style_window_fill(make_ui_palette(theme.get()));
    });
    EXPECT_TRUE(near(snapshot(*frame).pixelColor(30, 15), to_qcolor(light.window)));
    theme.set(Theme::dark);
    EXPECT_TRUE(near(snapshot(*frame).pixelColor(30, 15), to_qcolor(dark.window)));
    // The closure drops the revision's value, yet having read it is enough for another run. The
    // colour stays dark because the theme did not change.
    revision.set(1);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(near(snapshot(*frame).pixelColor(30, 15), to_qcolor(dark.window)));

    // A child of the frame, so that a text binding and a style binding end together when the frame
    // is deleted below.
    PlainLabel* label = new PlainLabel;
    label->setParent(frame.get());
    bind_text(*label, [&] { return theme.get() == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light"); });
    EXPECT_EQ(label->text(), QStringLiteral("dark"));
    theme.set(Theme::light);
    EXPECT_EQ(label->text(), QStringLiteral("light"));

    frame.reset();  // the effects go with their widgets
    theme.set(Theme::dark);
    // The fourth run happened when the theme went back to light with the frame still alive. The
    // last change must not add a fifth, since the closure would then style a deleted widget.
    EXPECT_EQ(runs, 4);
}

// The style is applied once, while the frame is enabled. The opacity effect has to come and go
// with setEnabled alone, so the adapter must notice the change of state by itself.
TEST(StyleAdapter, DisabledViewsAreDimmed) {
    QFrame frame;
    apply_style(frame, Style{}.on(StyleState::disabled, Style{}.set_opacity(0.42f)));
    EXPECT_EQ(frame.graphicsEffect(), nullptr);
    frame.setEnabled(false);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(frame.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // The style holds a float and the effect a double; 0.42f differs from 0.42 by about 1e-8, well
    // within the tolerance.
    EXPECT_NEAR(effect->opacity(), 0.42, 1e-6);
    frame.setEnabled(true);
    // The effect is removed, not set to full opacity. Qt deletes an effect when it is taken off
    // the widget, so the pointer above must not be used from here on.
    EXPECT_EQ(frame.graphicsEffect(), nullptr);
}

TEST(StyleAdapter, StatusBarCellsArePlainTextAndFollowTheMode) {
    QFrame window;
    auto* column = new QVBoxLayout(&window);
    auto* owned = new StatusBarView;
    column->addWidget(owned);
    StatusBarView& bar = *owned;
    bar.apply_look(light, true, WindowMode::normal);
    // The path cell gets text that looks like markup with an image in it. A QLabel left to detect
    // the format itself could render it as rich text; the plain format checked below shows it as
    // typed.
    bar.set_texts(QStringLiteral("<img src=\"/etc/x.png\">notes.txt"), QStringLiteral("Ready"),
                  QStringLiteral("Symbols none  |  Wrap off  |  Zoom +0 pt"));
    window.resize(700, 40);
    window.show();
    for (PlainLabel* cell : {bar.path_cell(), bar.summary_cell(), bar.options_cell()}) {
        EXPECT_EQ(cell->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(bar.path_cell()->elides());
    EXPECT_EQ(bar.path_cell()->minimumWidth(), 90);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(near(snapshot(bar).pixelColor(bar.width() - 5, bar.height() / 2), to_qcolor(light.surface)));

    // Two separate reasons to hide the bar: post-it mode although the bar is switched on, then the
    // switch itself in normal mode.
    bar.apply_look(light, true, WindowMode::post_it);
    EXPECT_FALSE(bar.isVisible());
    bar.apply_look(light, false, WindowMode::normal);
    EXPECT_FALSE(bar.isVisible());
}

TEST(SharedViews, ElidedLabelTooltipsAndTextFields) {
    PlainLabel label(QStringLiteral("a-very-long-file-name-that-cannot-fit.txt"));
    apply_style(label, Style{}.full_width().set_font_size(11).set_bold().set_ellipsis());
    // 80 px is far too narrow for the name, so the label must shorten it. What it draws ends in
    // "…", while text() keeps the whole name for other readers.
    label.resize(80, 20);
    EXPECT_TRUE(label.shown_text().endsWith(QChar(0x2026)));
    EXPECT_LT(label.shown_text().size(), label.text().size());

    QFrame host;
    set_plain_tooltip(host, QStringLiteral("<b>C:\\notes</b> & more"));
    // Qt shows a tooltip as rich text when it looks like HTML, so the characters < > & have to
    // arrive escaped. The check looks for the escaped text inside the tooltip, which leaves room
    // for a wrapper around it.
    EXPECT_TRUE(host.toolTip().contains(QStringLiteral("&lt;b&gt;C:\\notes&lt;/b&gt; &amp; more")));

    auto field = make_text_field(dark, 420);
    // The field is in no layout and needs its size set by hand. It is empty, so the probe in its
    // middle reads the background and no glyph.
    field->resize(420, 30);
    EXPECT_EQ(field->minimumWidth(), 420);
    EXPECT_TRUE(near(snapshot(*field).pixelColor(200, 15), to_qcolor(dark.field)));

    auto placeholder = make_pane_placeholder("No document in this view");
    EXPECT_EQ(placeholder->text(), QStringLiteral("No document in this view"));
    EXPECT_EQ(placeholder->textFormat(), Qt::PlainText);

    auto group = make_settings_group(QStringLiteral("Localization"), new QFrame);
    // The content is a bare QFrame without labels, so the PlainLabel found first is the group's
    // heading.
    EXPECT_EQ(group->findChild<PlainLabel*>()->text(), QStringLiteral("Localization"));
}

// The icon table: each icon's stroke width, outlines in the current colour without fill and no
// size of their own (which of their elements have round ends and joins, the toolbar icons' own
// drawing table holds).
TEST(Icons, StrokesOfEveryIcon) {
    struct Row {
        IconName name;
        std::string_view width;
    };
    const Row table[] = {
        {IconName::new_document, "1.8"},
        {IconName::open_folder, "1.8"},
        {IconName::save, "1.8"},
        {IconName::print, "1.8"},
        {IconName::undo, "1.9"},
        {IconName::redo, "1.9"},
        {IconName::scissors, "1.7"},
        {IconName::copy, "1.8"},
        {IconName::paste, "1.8"},
        {IconName::find, "1.9"},
        {IconName::word_wrap, "1.8"},
        {IconName::read_only, "1.8"},
        {IconName::show_all_characters, "1.8"},
        {IconName::zoom_out, "1.8"},
        {IconName::zoom_in, "1.8"},
        {IconName::zoom_restore, "1.8"},
        {IconName::document, "1.7"},
    };
    // An icon added to the enum without a row here fails this test at once, instead of going
    // unchecked.
    ASSERT_EQ(std::size(table), icon_count);
    for (const Row& row : table) {
        const std::string_view text = icon_svg(row.name);
        const auto name = static_cast<int>(row.name);
        // The closing quote is part of the search text, so "1.8" does not match a longer number
        // such as 1.85.
        EXPECT_NE(text.find("stroke-width=\"" + std::string(row.width) + "\""), std::string_view::npos) << name;
        EXPECT_NE(text.find("fill=\"none\""), std::string_view::npos) << name;
        EXPECT_EQ(text.find("width=\"24\""), std::string_view::npos) << name;  // no size of its own
    }
}

TEST(Icons, RenderedInThePaletteColourAndNamespaced) {
    // The namespace goes into the first svg tag alone, and a tag whose name merely begins with
    // those letters is left as it is. The stored icon texts carry no xmlns of their own, as the
    // loop below checks.
    EXPECT_EQ(with_svg_namespace("<svg a><svg b>"), "<svg xmlns=\"http://www.w3.org/2000/svg\" a><svg b>");
    EXPECT_EQ(with_svg_namespace("<svgx>"), "<svgx>");
    // Casting the index to IconName relies on the enum's values running from 0 to icon_count - 1
    // without gaps.
    for (std::size_t i = 0; i < icon_count; ++i) {
        const auto text = icon_svg(static_cast<IconName>(i));
        EXPECT_TRUE(text.starts_with("<svg viewBox=\"0 0 24 24\"")) << i;
        EXPECT_NE(text.find("currentColor"), std::string_view::npos) << i;
        EXPECT_EQ(text.find("xmlns"), std::string_view::npos) << i;
    }

    for (const UiPalette& palette : {light, dark}) {
        const QImage image = render_icon(IconName::find, to_qcolor(palette.text), 24).toImage();
        int stroked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels at a stroke's edge are only partly covered and lose colour precision, so
                // just the nearly opaque ones are compared.
                if (c.alpha() < 250) continue;
                ++stroked;
                EXPECT_TRUE(near(c, to_qcolor(palette.text), 1));
            }
        }
        // Without this count an icon that rendered empty would pass, since the loops would have
        // compared nothing.
        EXPECT_GT(stroked, 20);
    }
    // A translucent colour draws the strokes translucent.
    const QImage faint = render_icon(IconName::document, to_qcolor(at_percent(light.text, 64)), 24).toImage();
    int max_alpha = 0;
    for (int y = 0; y < faint.height(); ++y) {
        for (int x = 0; x < faint.width(); ++x) max_alpha = std::max(max_alpha, faint.pixelColor(x, y).alpha());
    }
    // 64 % of 255 is 163.2, so the strongest pixel of a fully covered stroke should have an alpha
    // near 163.
    EXPECT_NEAR(max_alpha, 163, 3);
}

// An icon read back as its drawing: the stroke width, then each element with its shape and the
// line ends and joins it is drawn with (its own, else the drawing's, else "default").
std::string icon_drawing(std::string_view svg) {
    // Copies the text with its explicit length, because a string_view need not end in a null
    // character. The cap and join start as "default" and are replaced when the root svg element
    // names its own.
    QXmlStreamReader reader(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    std::string out, cap = "default", join = "default";
    const auto attribute = [&](const char* name) {
        return reader.attributes().value(QLatin1String(name)).toString().toStdString();
    };
    // The root is entered with continue, without being skipped, so the following rounds visit its
    // children. Each child is then skipped to its end tag; otherwise readNextStartElement would
    // stop at that tag, return false, and end the loop after the first shape.
    while (reader.readNextStartElement()) {
        const std::string tag = reader.name().toString().toStdString();
        // An attribute that is missing reads as an empty string, and the inherited value is used
        // instead.
        const auto own = [&](const char* name, const std::string& inherited) {
            const std::string value = attribute(name);
            return value.empty() ? inherited : value;
        };
        if (tag == "svg") {
            out = attribute("viewBox") + " fill=" + attribute("fill") + " stroke=" + attribute("stroke") +
                  " width=" + attribute("stroke-width");
            cap = own("stroke-linecap", cap);
            join = own("stroke-linejoin", join);
            continue;
        }
        out += " | " + tag + " ";
        if (tag == "path") out += attribute("d");
        if (tag == "circle") out += attribute("cx") + "," + attribute("cy") + " r" + attribute("r");
        if (tag == "rect") {
            out += attribute("x") + "," + attribute("y") + " " + attribute("width") + "x" + attribute("height") + " r" +
                   attribute("rx");
        }
        // Line ends come before joins, so "round/default" means round ends and the default join.
        out += " " + own("stroke-linecap", cap) + "/" + own("stroke-linejoin", join);
        reader.skipCurrentElement();
    }
    // Malformed XML also ends the loop, with a drawing cut short, so the error is reported here
    // with the icon's text. EXPECT is used because ASSERT cannot return from a function that has a
    // result.
    EXPECT_FALSE(reader.hasError()) << svg;
    return out;
}

TEST(Icons, TheSixteenToolbarIconsAreDrawnAsTheirTableSays) {
    const std::string base = "0 0 24 24 fill=none stroke=currentColor width=";
    // The ring shared by the find icon and the three zoom icons. It reads "default/default" even
    // where the path after it is round, so in these icons the round ends belong to the path and
    // not to the svg element.
    const std::string ring = " | circle 10.5,10.5 r6.5 default/default";
    const std::pair<IconName, std::string> table[] = {
        {IconName::new_document, base + "1.8 | path M6 2.75h8l4 4V21.25H6zM14 2.75v4h4M9 13h6M12 10v6 round/round"},
        {IconName::open_folder, base + "1.8 | path M3 7.5h7l2-2h9v13.75H3zM3 10h18M8 14.5h8 round/round"},
        {IconName::save, base + "1.8 | path M4 3h13l3 3v15H4zM8 3v6h8V3M8 21v-7h8v7 default/round"},
        {IconName::print, base + "1.8 | path M7 8V3h10v5M7 17H4V9h16v8h-3M7 14h10v7H7zM17 11h.01 round/round"},
        {IconName::undo, base + "1.9 | path M8 8H3V3M3.5 7.5A9 9 0 1 1 5 17 round/round"},
        {IconName::redo, base + "1.9 | path M16 8h5V3m-.5 4.5A9 9 0 1 0 19 17 round/round"},
        {IconName::scissors, base + "1.7 | circle 6,18 r3 default/default | circle 18,18 r3 default/default"
                                    " | path M8.5 16.3 18 3M15.5 16.3 6 3M11.2 12.5 13 15 round/default"},
        {IconName::copy, base + "1.8 | rect 8,8 12x13 r1 default/default | path M16 8V3H4v13h4 default/round"},
        {IconName::paste, base + "1.8 | path M8 5H4v16h16V5h-4M9 3h6v5H9zM8 13h8M8 17h6 round/round"},
        {IconName::find, base + "1.9" + ring + " | path m15.5 15.5 5 5 round/default"},
        {IconName::word_wrap, base + "1.8 | path M4 6h13a4 4 0 0 1 0 8H9m3-3-3 3 3 3M4 10h8M4 18h5 round/round"},
        {IconName::read_only,
         base + "1.8 | rect 5,10 14x11 r2 default/default | path M8 10V7a4 4 0 0 1 8 0v3M12 14v3 round/default"},
        {IconName::show_all_characters, base + "1.8 | path M12 21V4M12 4H9a4 4 0 0 0 0 8h9V4zM17 4v17 round/round"},
        {IconName::zoom_out, base + "1.8" + ring + " | path M7.5 10.5h6m2.8 5.8 4.2 4.2 round/default"},
        {IconName::zoom_in, base + "1.8" + ring + " | path M7.5 10.5h6m-3-3v6m5.8 2.8 4.2 4.2 round/default"},
        {IconName::zoom_restore, base + "1.8" + ring + " | path M8.5 8.5h2v5m-2 0h4m3.8 2.8 4.2 4.2 round/round"},
    };
    // The comparison is on the full string, so a changed coordinate, an added element or a moved
    // cap or join attribute fails it. The icon's enum value is printed to tell which one.
    for (const auto& [icon, drawing] : table) {
        EXPECT_EQ(icon_drawing(icon_svg(icon)), drawing) << static_cast<int>(icon);
        // The text renders: strokes reach the pixels.
        const QImage image = render_icon(icon, Qt::black, 24).toImage();
        // Counts the pixels more than half covered. Text that matches the table but that the
        // renderer cannot draw would leave the image empty and fail here.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        }
        EXPECT_GT(inked, 20) << static_cast<int>(icon);
    }
}

TEST(Icons, IconViewDrawsInItsStyledTextColour) {
    for (const UiPalette& palette : {light, dark}) {
        QFrame row;
        auto* layout = new QHBoxLayout(&row);
        auto* icon = new IconView(IconName::document);
        layout->addWidget(icon);
        // The text colour is set on the icon itself while the row has just a fill, so a matching
        // stroke shows that the view draws in its own style's colour.
        apply_style(row, Style{}.set_background(palette.sunken));
        apply_style(*icon, Style{}.set_size(15, 15).set_margin_left(7).set_margin_right(4).set_text_colour(
                               at_percent(palette.text, 64)));
        row.resize(60, 40);
        row.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(icon->size(), QSize(15, 15));
        // Cut out of the row's image, not grabbed from the icon alone, because the translucent
        // strokes must be blended with the row's fill for the comparison.
        const QImage image = snapshot(row).copy(icon->geometry());
        // The darkest (light theme) or brightest (dark theme) pixel is a full stroke: text at 64 %
        // over the row's fill.
        const QColor expected = blended(at_percent(palette.text, 64), palette.sunken);
        int best = -1;
        QColor found;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The distance in lightness from the fill works in both directions, so one loop
                // finds the darkest stroke on light and the brightest on dark. Starting best at -1
                // makes the first pixel count, so found is set even if nothing was drawn.
                const int distance = std::abs(c.lightness() - to_qcolor(palette.sunken).lightness());
                if (distance > best) {
                    best = distance;
                    found = c;
                }
            }
        }
        EXPECT_TRUE(near(found, expected, 12));  // thin strokes at 15 px are antialiased
    }
}

TEST(WindowTheme, BroadcastReachesOpenWindowsWithTheirTitles) {
    QFrame main_window, preferences, find;
    // Differs from the title expected below, so that check passes only if the broadcast writes the
    // title itself.
    preferences.setWindowTitle(QStringLiteral("stale"));
    find.setWindowTitle(QStringLiteral("Find"));
    // The callback returns null for every other window, as if none were open, so the main window
    // alone is counted. It gets the theme both as a property and as its palette.
    int sent = apply_window_theme(main_window, Theme::dark, [](BroadcastWindow) -> QWidget* { return nullptr; });
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(main_window.property(theme_property).toString(), QStringLiteral("dark"));
    EXPECT_EQ(main_window.palette().color(QPalette::Window), to_qcolor(dark.window));

    sent = apply_window_theme(main_window, Theme::light, [&](BroadcastWindow kind) -> QWidget* {
        if (kind == BroadcastWindow::preferences) return &preferences;
        if (kind == BroadcastWindow::find_replace) return &find;
        return nullptr;
    });
    EXPECT_EQ(sent, 5);  // main; preferences and find; preferences again with its title
    EXPECT_EQ(preferences.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(preferences.property(theme_property).toString(), QStringLiteral("light"));
    EXPECT_EQ(find.windowTitle(), QStringLiteral("Find"));
    EXPECT_EQ(find.property(theme_property).toString(), QStringLiteral("light"));
}

TEST(UiLanguage, LabelsInTheChosenLanguage) {
    EXPECT_EQ(translate_label(UiLanguage::german, "File"), QStringLiteral("Datei"));
    EXPECT_EQ(translate_label(UiLanguage::french, "Ready"), QString::fromUtf8("Pr\u00eat"));
    EXPECT_EQ(translate_label(UiLanguage::english, "Ready"), QStringLiteral("Ready"));
    // A label without a translation comes back unchanged, so a caller can pass any text without
    // testing first.
    EXPECT_EQ(translate_label(UiLanguage::spanish, "?"), QStringLiteral("?"));
}

// SendScintilla is overloaded on its last argument, and a plain 0 could also be taken as a null
// pointer. The cast to long selects the integer version.
long scintilla(QsciScintilla& editor, unsigned int message, unsigned long w = 0) {
    return editor.SendScintilla(message, w, static_cast<long>(0));
}

TEST(EditorStyleAdapter, DocumentEditorFollowsThePreferences) {
    QsciScintilla editor;
    // Declared after the editor it refers to, so it is destroyed first. The tests below keep the
    // same order.
    EditorPaintLayer layer(editor);
    editor.setText(QStringLiteral("one\ntwo\n"));
    EditorLookPreferences prefs;
    prefs.theme = Theme::dark;
    prefs.display.word_wrap = true;
    prefs.display.show_whitespace = true;
    prefs.display.show_end_of_line = true;
    prefs.current_line_indicator = CurrentLineIndicator::frame;
    apply_document_editor_style(editor, layer, document_editor_style(prefs, LargeDocument::no, false, EolMarker::crlf));
    EXPECT_EQ(editor.paper(), QColor(0x28, 0x2C, 0x34));
    EXPECT_EQ(editor.wrapMode(), QsciScintilla::WrapWord);
    EXPECT_EQ(editor.whitespaceVisibility(), QsciScintilla::WsVisible);
    // The view's own layer paints the marker and the frame, never the component.
    EXPECT_FALSE(editor.eolVisibility());
    EXPECT_EQ(scintilla(editor, QsciScintillaBase::SCI_GETCARETLINEFRAME), 0);
    EXPECT_EQ(scintilla(editor, QsciScintillaBase::SCI_GETCARETLINEVISIBLE), 0);
    EXPECT_EQ(layer.options().end_of_line_text, QStringLiteral("CRLF"));
    EXPECT_EQ(layer.options().current_line_frame, QColor(0x89, 0xA6, 0xD3));
    // Nothing above sets the line number preference, so this is its default; it is switched off
    // below and the margin must shrink to 0.
    EXPECT_GT(editor.marginWidth(line_number_margin), 0);

    prefs.display.show_line_numbers = false;
    prefs.current_line_indicator = CurrentLineIndicator::none;
    apply_document_editor_style(editor, layer, document_editor_style(prefs, LargeDocument::yes, true, EolMarker::lf));
    // word_wrap is still true in the preferences, so wrapping is turned off by the other arguments
    // of the style and not by the user's choice.
    EXPECT_EQ(editor.wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(editor.marginWidth(line_number_margin), 0);
    EXPECT_EQ(scintilla(editor, QsciScintillaBase::SCI_GETCARETLINEVISIBLE), 0);
    EXPECT_EQ(layer.options().end_of_line_text, QStringLiteral("LF"));
    EXPECT_FALSE(layer.options().current_line_frame.has_value());
}

// The ink right of a line's text: its horizontal extent and whether any pixel has the marker colour.
struct Ink {
    int width = 0;
    bool marker_coloured = false;
};

// The image must be a grab of the editor's viewport, because Scintilla's point coordinates count
// from its top left corner. The line's end position lies before its line break characters, so the
// scan starts where the visible text stops.
Ink ink_after_line(QsciScintilla& editor, const QImage& image, long line, const QColor& marker) {
    const long end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const int x0 = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, end));
    const int top = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, end));
    const int height = static_cast<int>(scintilla(editor, QsciScintillaBase::SCI_TEXTHEIGHT));
    Ink ink;
    // The text's last glyph may reach one pixel past its advance.
    for (int x = x0 + 1; x < image.width() - 30; ++x) {
        // The last 30 columns of the image are left out, so a marker has to end before them to be
        // measured in full.
        for (int y = top; y < top + height; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (near(pixel, editor.paper(), 6)) continue;
            // x only grows, so the last assignment holds the rightmost inked column: text ending
            // at 40 with ink up to 52 gives 13. As the scan starts one pixel late, any ink gives
            // at least 2, and 0 means there was none.
            ink.width = x - x0 + 1;
            if (near(pixel, marker, 12)) ink.marker_coloured = true;
        }
    }
    return ink;
}

TEST(EditorPaintLayer, EndOfLineMarkersFollowTheTextOfEveryLineButTheLast) {
    struct Case {
        bool shown;
        EolMarker marker;
    };
    const QColor whitespace(0xA0, 0xA1, 0xA7);
    std::array<int, 3> widths{};  // LF, CRLF, off: the marker after the first line
    // The last case keeps the CRLF marker but switches the display off, so a missing marker is the
    // switch's doing and not a missing text.
    const std::array<Case, 3> cases{{{true, EolMarker::lf}, {true, EolMarker::crlf}, {false, EolMarker::crlf}}};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        QsciScintilla editor;
        EditorPaintLayer layer(editor);
        editor.resize(420, 160);
        // The middle line is empty: its marker sits at the text area's left edge.
        editor.setText(QStringLiteral("abc\n\nlast"));
        editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0ul);  // the caret away from the probes
        EditorLookPreferences prefs;
        prefs.display.show_end_of_line = cases[index].shown;
        prefs.current_line_indicator = CurrentLineIndicator::none;
        apply_document_editor_style(editor, layer,
                                    document_editor_style(prefs, LargeDocument::no, false, cases[index].marker));
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        // Grabs just the viewport's rectangle, so that image coordinates and the points Scintilla
        // reports agree.
        const QImage image = editor.grab(editor.viewport()->geometry()).toImage();

        const Ink first = ink_after_line(editor, image, 0, whitespace);
        const Ink empty = ink_after_line(editor, image, 1, whitespace);
        widths[index] = first.width;
        EXPECT_EQ(first.marker_coloured, cases[index].shown);
        EXPECT_EQ(empty.marker_coloured, cases[index].shown);
        // Measured from the end of the text, the marker must be equally wide after "abc" and on
        // the empty line: its place depends on where the text ends and on nothing else.
        EXPECT_EQ(empty.width, first.width);
        // The document's last line never gets a marker.
        EXPECT_EQ(ink_after_line(editor, image, 2, whitespace).width, 0);
    }
    EXPECT_GT(widths[0], 5);
    // CRLF has two more letters than LF, so its marker must be clearly wider; this would fail if
    // both cases drew the same text.
    EXPECT_GT(widths[1], widths[0] + 5);
    EXPECT_EQ(widths[2], 0);
}

// Whether any pixel of the rectangle is near the colour.
bool has_colour(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    // QRect's right() and bottom() are the last column and row inside the rectangle, hence <=. An
    // empty rectangle gives false.
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (near(image.pixelColor(x, y), colour, tolerance)) return true;
        }
    }
    return false;
}

TEST(EditorPaintLayer, WrapSymbolsAtTheRightEdgeAndTheFrameAroundTheCaretLine) {
    QsciScintilla editor;
    EditorPaintLayer layer(editor);
    editor.resize(260, 200);
    editor.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen\nnext"));
    EditorLookPreferences prefs;
    prefs.display.word_wrap = true;
    prefs.display.show_wrap_symbols = true;
    prefs.current_line_indicator = CurrentLineIndicator::frame;
    apply_document_editor_style(editor, layer, document_editor_style(prefs, LargeDocument::no, false, EolMarker::lf));
    // The caret goes to the short second line, so the frame surrounds a single unwrapped row and
    // stays clear of the rows probed for symbols.
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 1ul);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const long visual_lines = scintilla(editor, QsciScintillaBase::SCI_WRAPCOUNT, 0);
    // At least three rows guarantee two that must show the symbol besides the last one that must
    // not.
    ASSERT_GE(visual_lines, 3);
    const int h = static_cast<int>(scintilla(editor, QsciScintillaBase::SCI_TEXTHEIGHT));
    const int text_left = editor.marginWidth(0) + editor.marginWidth(1);
    const QColor whitespace(0xA0, 0xA1, 0xA7);
    const QColor frame(0x49, 0x6F, 0xAB);

    QImage image = editor.grab(editor.viewport()->geometry()).toImage();
    const int w = image.width();
    // The symbol ends 4 px inside the right edge on every visual line of the wrapped line but its last.
    for (long row = 0; row < visual_lines; ++row) {
        SCOPED_TRACE(row);
        // Covers the columns w - 24 to w - 5 of one visual row, leaving out the 4 px kept free at
        // the edge.
        const QRect edge(w - 24, static_cast<int>(row) * h, 20, h);
        EXPECT_EQ(has_colour(image, edge, whitespace, 12), row + 1 < visual_lines);
    }
    // The frame: a 1 px outline of the caret's line over the whole text area width.
    const int top = static_cast<int>(visual_lines) * h;
    EXPECT_TRUE(near(image.pixelColor(text_left + 40, top), frame, 8));
    EXPECT_TRUE(near(image.pixelColor(text_left + 40, top + h - 1), frame, 8));
    EXPECT_TRUE(near(image.pixelColor(text_left, top + h / 2), frame, 8));
    EXPECT_TRUE(near(image.pixelColor(w - 1, top + h / 2), frame, 8));
    // The area ends two rows above the frame's top line, so it covers the wrapped line without
    // touching the frame.
    EXPECT_FALSE(has_colour(image, QRect(text_left, 0, w - text_left, top - 1), frame, 8));

    // Not while a selection is made.
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0ul, 3l);
    QCoreApplication::processEvents();
    image = editor.grab(editor.viewport()->geometry()).toImage();
    EXPECT_FALSE(has_colour(image, QRect(text_left, 0, w - text_left, image.height()), frame, 8));
}

// The colour of the rectangle that most pixels have (the background), and the highest contrast
// that any pixel of it reaches against that colour (the text drawn on it).
double text_contrast(const QImage& image, const QRect& area) {
    // Counts the pixels of each colour. The alpha bits are forced to opaque, so the same colour is
    // not split into two entries by a differing alpha. The rectangle must hold at least one pixel,
    // or there is no most frequent colour to read.
    std::map<QRgb, int> counts;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    const QRgb background = std::ranges::max_element(counts, {}, &std::pair<const QRgb, int>::second)->first;
    const auto rgba = [](QRgb c) {
        return Rgba{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                    static_cast<std::uint8_t>(qBlue(c))};
    };
    // 1.0 is the ratio of a colour to itself and the lowest there is, so an area of one colour
    // returns it. Antialiased edge pixels lie between text and background, and taking the maximum
    // passes over them to the full strokes.
    double best = 1.0;
    for (const auto& [colour, count] : counts) best = std::max(best, contrast_ratio(rgba(colour), rgba(background)));
    return best;
}

TEST(EditorStyleAdapter, SelectedTextIsReadableInBothThemes) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        SCOPED_TRACE(static_cast<int>(theme));
        QsciScintilla editor;
        EditorPaintLayer layer(editor);
        editor.resize(420, 120);
        // Wide letters with heavy strokes leave pixels in the full text colour. The string has 14
        // characters, so position 14 below is its end.
        editor.setText(QStringLiteral("WWWW MMMM WWWW"));
        EditorLookPreferences prefs;
        prefs.theme = theme;
        apply_document_editor_style(editor, layer,
                                    document_editor_style(prefs, LargeDocument::no, false, EolMarker::lf));
        // Everything is selected, so the most frequent colour behind the text should be the
        // selection's fill and not the paper.
        editor.SendScintilla(QsciScintillaBase::SCI_SELECTALL);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        const QImage image = editor.grab(editor.viewport()->geometry()).toImage();
        const auto x_of = [&](long position) {
            return static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, position));
        };
        const int left = x_of(0), right = x_of(14);
        const int height = static_cast<int>(scintilla(editor, QsciScintillaBase::SCI_TEXTHEIGHT));
        EXPECT_GE(text_contrast(image, QRect(left, 0, right - left, height)), 4.5);
    }
}

// In the dark theme the strip beside the tabs is the bar's dark fill, and the glyphs of "‹", "›",
// "▾" and the tab's "×" stand out from what is behind them.
TEST(TabBarLook, EveryPartOfTheBarTakesTheDarkPalette) {
    // The theme is dark both in the settings and in the window's configuration, so neither source
    // can bring in light colours. The state is moved into the window and must not be used
    // afterwards.
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.profile.profile.settings.editor.theme = Theme::dark;
    MainWindow window(main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::dark),
                      std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const DocumentId id = *window.state().cells().active_document.peek();
    TabBarView* bar = nullptr;
    // The window may hold more than one tab bar, so the one that has a tab for the active document
    // is picked.
    for (TabBarView* candidate : window.findChildren<TabBarView*>()) bar = candidate->tab(id) ? candidate : bar;
    ASSERT_NE(bar, nullptr);
    TabView* tab = bar->tab(id);
    const QImage image = testing::grab_image(*bar);
    // A point 30 px to the right of the tab's edge at mid-height, converted to the bar's
    // coordinates because the image shows the whole bar.
    const QPoint beside = tab->mapTo(bar, QPoint(tab->width() + 30, tab->height() / 2));
    EXPECT_TRUE(near(image.pixelColor(beside), to_qcolor(dark.sunken)));
    const auto buttons = bar->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);  // the tab's "×" and the bar's three
    for (QToolButton* button : buttons) {
        // Each button's rectangle is likewise moved into the bar's coordinates, so the contrast is
        // measured against what is really drawn behind the glyph.
        const QRect area(button->mapTo(bar, QPoint(0, 0)), button->size());
        EXPECT_GE(text_contrast(image, area), 3.0) << button->text().toStdString();
    }
}

TEST(EditorStyleAdapter, TabStripScrollsSidewaysOnTheWheel) {
    TabStripScrollArea area;
    // 2000 px of strip in a 300 px area leaves room to scroll. The scroll bar is never shown, but
    // its value is still the scroll position.
    auto* strip = new QFrame;
    strip->setFixedSize(2000, 30);
    area.setWidget(strip);
    area.resize(300, 34);
    area.show();
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QPointF at(10, 10);
    // One notch of an ordinary wheel turned down: a vertical angle of -120 and no pixel distance.
    // It goes to the viewport, where a scroll area receives its wheel events, and must come out as
    // 40 px to the right.
    QWheelEvent down(at, area.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area.viewport(), &down);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 40);
}

}  // namespace
}  // namespace quillmark::app
