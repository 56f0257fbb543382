/*
 * Turns a document's analysed syntax spans into Scintilla style bytes and indicators, line by line
 * and just before the lines are shown. A paint event, a style request from Scintilla or a restyle
 * call leads to style_document_lines, which skips the lines already marked in the document's
 * styled_lines and hands the others to style_line. That layers the spans over the plain look, gets
 * a style number for each distinct look from the shared SyntaxStyleTable and fills the indicators.
 * A view needs define_syntax_styles first, so that the numbers and indicators have a meaning in
 * it.
 */
#include "syntax/syntax_styling.hpp"

#include <Qsci/qsciscintillabase.h>

#include <QEvent>

#include <algorithm>
#include <array>

#include "editor/document_views.hpp"
#include "quillmark/languages/highlight_kind.hpp"
#include "quillmark/languages/syntax_style.hpp"
#include "quillmark/ui/editor_styles.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "widgets/code_font.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Draws an indicator's ranges in the colour each range's value carries.
constexpr unsigned long indicator_value_foreground = 1;

std::uint32_t rgb_of(SyntaxColor colour) {
    return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

std::uint32_t rgb_of(Rgba colour) {
    return (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
}

// Scintilla takes colours as 0xBBGGRR.
long bgr(std::uint32_t rgb) { return static_cast<long>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)); }

std::uint32_t paper_rgb(Theme theme) {
    return rgb_of(document_editor_style(EditorLookPreferences{.theme = theme}, LargeDocument::no, false, std::nullopt)
                      .background);
}

bool dark(Theme theme) { return theme == Theme::dark; }

// What one span sets of the look beneath it.
struct LookDelta {
    // An empty field leaves the value beneath as it is, which is not the same as false: bold set
    // to false turns off the bold of an earlier span, bold left empty keeps it.
    std::optional<std::uint32_t> foreground;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<std::string> font_family;
    std::optional<std::uint8_t> font_size;
};

struct SpanDecoration {
    std::optional<std::uint32_t> background;
    std::optional<std::uint32_t> underline;
};

// The facts one styling pass reads, fetched once per pass.
struct StylingContext {
    Theme theme;
    LanguageId language;
    const std::vector<SyntaxStyleOverride>* overrides;
    LinkIndicator link_indicator;
};

// Overrides are looked up by the category of the span's kind, so a span with only an explicit
// style has nothing to look up and gets null.
const SyntaxStyleOverride* override_for(const StylingContext& context, const SyntaxLineSpan& span) {
    if (!span.has_kind) return nullptr;
    return find_style_override(*context.overrides, context.language, highlight_kind_category(span.kind));
}

void apply_text_style(LookDelta& delta, const SyntaxTextStyle& style) {
    if (style.foreground) delta.foreground = rgb_of(*style.foreground);
    if (style.bold) delta.bold = style.bold;
    if (style.italic) delta.italic = style.italic;
    if (style.font_family) delta.font_family = style.font_family;
    if (style.font_size) delta.font_size = style.font_size;
}

// The kind's default look, then the span's own style, then the user's override of the category.
LookDelta span_delta(const StylingContext& context, const SyntaxLineSpan& span, const SyntaxTextStyle* style,
                     const SyntaxStyleOverride* override_) {
    LookDelta delta;
    if (span.has_kind) {
        const HighlightLook look = highlight_kind_look(span.kind, context.theme);
        delta.foreground = look.rgb;
        delta.bold = look.bold;
        delta.italic = look.italic;
    }
    if (style) apply_text_style(delta, *style);
    if (override_) {
        apply_text_style(delta, override_->style);
        if (override_->font_family) delta.font_family = override_->font_family;
        if (override_->font_size) delta.font_size = override_->font_size;
    }
    return delta;
}

// The override is asked first and the span's style second, for each property on its own. A kind
// brings no background or underline, it only lends its colour to one.
SpanDecoration span_decoration(const StylingContext& context, const SyntaxLineSpan& span, const SyntaxTextStyle* style,
                               const SyntaxStyleOverride* override_) {
    SpanDecoration decoration;
    const SyntaxTextStyle* over = override_ ? &override_->style : nullptr;
    if (over && over->background) {
        decoration.background = rgb_of(*over->background);
    } else if (style && style->background) {
        decoration.background = rgb_of(*style->background);
    }
    bool underline = false;
    // An explicit false from the override counts as an answer: a style with underline true beneath
    // an override with underline false draws none.
    if (over && over->underline) {
        underline = *over->underline;
    } else if (style && style->underline) {
        underline = *style->underline;
    }
    if (underline) {
        // The line takes the colour of its text, by the same precedence as the text itself; a span
        // with no kind and no foreground falls back to a fixed colour for the theme.
        if (over && over->foreground) {
            decoration.underline = rgb_of(*over->foreground);
        } else if (style && style->foreground) {
            decoration.underline = rgb_of(*style->foreground);
        } else if (span.has_kind) {
            decoration.underline = highlight_kind_look(span.kind, context.theme).rgb;
        } else {
            decoration.underline = dark(context.theme) ? 0xBFB2AB : 0x362F2B;
        }
    }
    return decoration;
}

TextLook applied(TextLook look, const LookDelta& delta) {
    if (delta.foreground) look.foreground = *delta.foreground;
    if (delta.bold) look.bold = *delta.bold;
    if (delta.italic) look.italic = *delta.italic;
    if (delta.font_family) look.font_family = delta.font_family;
    if (delta.font_size) look.font_size = delta.font_size;
    return look;
}

// Scintilla keeps the current indicator and its value as editor state, so both have to be set
// before the fill.
void fill_indicator(Sci& editor, int indicator, std::size_t start, std::size_t length,
                    std::optional<std::uint32_t> value_rgb = std::nullopt) {
    if (length == 0) return;
    editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
    // The value bit tells Scintilla that the rest of the value is a colour: 0xEFAF61 becomes
    // 0x61AFEF, and 0x161AFEF with the bit. It also keeps black from being 0, which would mean no
    // indicator. Without a colour, 1 simply marks the range.
    const long value = value_rgb ? (bgr(*value_rgb) | Sci::SC_INDICVALUEBIT) : 1;
    editor.SendScintilla(Sci::SCI_SETINDICATORVALUE, static_cast<unsigned long>(value));
    editor.SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), static_cast<long>(length));
}

// Span offsets count from the line start and are cut to the line's length: in a line of 10 bytes,
// 8 to 14 fills 8 to 10, while 12 to 14 becomes empty and is skipped.
void fill_line_spans(Sci& editor, const LineSpanMap& spans, std::size_t line, std::size_t line_start,
                     std::size_t line_length, std::initializer_list<int> indicators) {
    const auto found = spans.find(line);
    if (found == spans.end()) return;
    for (const LineSpan& span : found->second) {
        const std::size_t start = std::min(span.start, line_length);
        const std::size_t end = std::min(span.end, line_length);
        if (start >= end) continue;
        for (const int indicator : indicators) fill_indicator(editor, indicator, line_start + start, end - start);
    }
}

// Styles one line of the document: its style bytes (line break included) and its indicators;
// the bytes styled.
std::size_t style_line(Sci& editor, const DocumentSyntaxState& syntax, const StylingContext& context,
                       SyntaxStyleTable& table, std::size_t line, std::size_t line_count) {
    const long start = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = line + 1 < line_count
                         ? editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                         : editor.SendScintilla(Sci::SCI_GETTEXTLENGTH);
    if (start < 0 || end < start) return 0;
    const auto length = static_cast<std::size_t>(end - start);
    const auto line_start = static_cast<std::size_t>(start);

    // The fills below only add, so the indicators of the previous spans have to go first, or a
    // link that no longer exists would stay drawn.
    for (const int indicator : {span_background_indicator, span_underline_indicator, link_background_indicator,
                                link_underline_indicator, smart_highlight_indicator, decoration_indicator}) {
        editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
        editor.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(start),
                             static_cast<long>(length));
    }

    // Each byte refers to one of the looks met on this line; later spans override earlier ones
    // only in what they set, so runs of one look are resolved together.
    std::vector<std::uint16_t> look_of_byte(length, 0);
    // Index 0 is the plain look, the value look_of_byte starts with, so bytes that no span covers
    // end up in style 0.
    std::vector<TextLook> looks{default_text_look(context.theme)};
    // Gives equal looks one index, so that neighbouring bytes of the same look form a run and the
    // table is asked once per look.
    auto intern = [&looks](const TextLook& look) {
        const auto found = std::ranges::find(looks, look);
        if (found != looks.end()) return static_cast<std::uint16_t>(found - looks.begin());
        looks.push_back(look);
        return static_cast<std::uint16_t>(looks.size() - 1);
    };
    const auto& lines = syntax.line_spans();
    {
        for (const SyntaxLineSpan& span : lines.line(line)) {
            const std::size_t span_start = std::min<std::size_t>(span.start, length);
            const std::size_t span_end = std::min<std::size_t>(span.end, length);
            const SyntaxTextStyle* style = lines.style_of(span);
            if (span_start >= span_end || (!span.has_kind && !style)) continue;
            const SyntaxStyleOverride* override_ = override_for(context, span);
            const LookDelta delta = span_delta(context, span, style, override_);
            // Splits the span wherever the look beneath changes. With bytes 0 to 10 in look 1 and
            // a new span from 4 to 12, the first run is 4 to 10 over look 1 and the second 10 to
            // 12 over look 0, and each gets its own merged look.
            for (std::size_t i = span_start; i < span_end;) {
                const std::uint16_t beneath = look_of_byte[i];
                std::size_t j = i;
                while (j < span_end && look_of_byte[j] == beneath) ++j;
                // applied works on a copy, so the reference into looks is finished with before
                // intern may grow the vector.
                const std::uint16_t look = intern(applied(looks[beneath], delta));
                std::fill(look_of_byte.begin() + static_cast<std::ptrdiff_t>(i),
                          look_of_byte.begin() + static_cast<std::ptrdiff_t>(j), look);
                i = j;
            }
            const SpanDecoration decoration = span_decoration(context, span, style, override_);
            if (decoration.background) {
                fill_indicator(editor, span_background_indicator, line_start + span_start, span_end - span_start,
                               decoration.background);
            }
            if (decoration.underline) {
                fill_indicator(editor, span_underline_indicator, line_start + span_start, span_end - span_start,
                               decoration.underline);
            }
        }
    }
    // Turns the line's own look indexes into the table's style numbers. A look seen for the first
    // time is allocated here, which also announces it through on_allocate before the bytes below
    // refer to it.
    std::vector<char> numbers(looks.size());
    numbers[0] = 0;
    for (std::size_t i = 1; i < looks.size(); ++i) {
        // The byte holds the number's bit pattern: 200 is stored as -56 where char is signed, and
        // Scintilla reads it back as 200.
        numbers[i] = looks[i] == looks[0] ? char{0} : static_cast<char>(table.number_for(looks[i]));
    }
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = numbers[look_of_byte[i]];
    // The first call sets where styling begins, the second writes the bytes from there and moves
    // the mark past them; style_document_lines puts the mark back after its last line.
    editor.SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    editor.SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<uintptr_t>(length), bytes.data());

    switch (context.link_indicator) {
        case LinkIndicator::underline:
            fill_line_spans(editor, syntax.link_spans(), line, line_start, length, {link_underline_indicator});
            break;
        case LinkIndicator::background:
            fill_line_spans(editor, syntax.link_spans(), line, line_start, length, {link_background_indicator});
            break;
        case LinkIndicator::underline_and_background:
            fill_line_spans(editor, syntax.link_spans(), line, line_start, length,
                            {link_background_indicator, link_underline_indicator});
            break;
    }
    fill_line_spans(editor, syntax.smart_highlight_spans(), line, line_start, length, {smart_highlight_indicator});
    fill_line_spans(editor, syntax.decoration_spans(), line, line_start, length, {decoration_indicator});
    return length;
}

}  // namespace

void define_syntax_style(QsciScintillaBase& view, int number, const TextLook& look, Theme theme,
                         const EditorFont& base) {
    const auto style = static_cast<unsigned long>(number);
    view.SendScintilla(Sci::SCI_STYLESETFORE, style, bgr(look.foreground));
    view.SendScintilla(Sci::SCI_STYLESETBACK, style, bgr(paper_rgb(theme)));
    view.SendScintilla(Sci::SCI_STYLESETBOLD, style, static_cast<long>(look.bold));
    view.SendScintilla(Sci::SCI_STYLESETITALIC, style, static_cast<long>(look.italic));
    // Unset font parts follow the plain text; a family that is not installed draws in the code font.
    const QByteArray family = (look.font_family ? resolved_code_family(*look.font_family) : base.family).toUtf8();
    view.SendScintilla(Sci::SCI_STYLESETFONT, static_cast<uintptr_t>(style), family.constData());
    view.SendScintilla(Sci::SCI_STYLESETSIZE, style, look.font_size ? long{*look.font_size} : long{base.size});
}

namespace {

// Without a colour the indicator draws each range in the colour that fill_indicator stored as its
// value. With one it draws its ranges alike, and the flags go back to 0 so that a value is not
// read as a colour.
void define_indicator(QsciScintillaBase& view, int indicator, int style, std::optional<std::uint32_t> colour) {
    const auto number = static_cast<unsigned long>(indicator);
    view.SendScintilla(Sci::SCI_INDICSETSTYLE, number, static_cast<long>(style));
    // Drawn beneath the text: the boxes are fully opaque at alpha 255 and would hide the
    // characters if drawn on top.
    view.SendScintilla(Sci::SCI_INDICSETUNDER, number, 1L);
    view.SendScintilla(Sci::SCI_INDICSETALPHA, number, 255L);
    view.SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, number, 255L);
    if (colour) {
        view.SendScintilla(Sci::SCI_INDICSETFORE, number, bgr(*colour));
        view.SendScintilla(Sci::SCI_INDICSETFLAGS, number, 0L);
    } else {
        view.SendScintilla(Sci::SCI_INDICSETFLAGS, number, static_cast<long>(indicator_value_foreground));
    }
}

// Styles what the view is about to paint, before Scintilla paints it.
class PaintStyler final : public QObject {
public:
    PaintStyler(AppState& state, EditorView& view);

protected:
    bool eventFilter(QObject*, QEvent* event) override;

private:
    AppState& state_;
    EditorView& view_;
};

}  // namespace

TextLook default_text_look(Theme theme) {
    return TextLook{rgb_of(
        document_editor_style(EditorLookPreferences{.theme = theme}, LargeDocument::no, false, std::nullopt).text)};
}

int SyntaxStyleTable::number_for(const TextLook& look) {
    if (const auto found = numbers_.find(look); found != numbers_.end()) return found->second;
    if (allocated_.size() >= capacity) return 0;
    // Numbers count up from 1, as 0 is the plain text, and jump over Scintilla's predefined
    // styles: with 30 looks allocated the next gets 31, with 31 allocated it gets 32 + 8 = 40.
    int number = static_cast<int>(allocated_.size()) + 1;
    if (number >= Sci::STYLE_DEFAULT) number += Sci::STYLE_LASTPREDEFINED - Sci::STYLE_DEFAULT + 1;
    numbers_.emplace(look, number);
    allocated_.emplace_back(number, look);
    if (on_allocate) on_allocate(number, look);
    return number;
}

// Style bytes already in the documents still hold the old numbers, which new looks will take over,
// so the documents have to be restyled after a reset.
void SyntaxStyleTable::reset(Theme theme) {
    theme_ = theme;
    numbers_.clear();
    allocated_.clear();
}

void define_syntax_styles(AppState& state, QsciScintillaBase& view) {
    if (!state.syntax) return;
    const SyntaxStyleTable& table = state.syntax->styles();
    const Theme theme = table.theme();
    const EditorFont base = editor_font(state.handles.settings.settings.editor.font_size);
    for (const auto& [number, look] : table.allocated()) define_syntax_style(view, number, look, theme, base);
    apply_editor_line_height(view);
    define_indicator(view, span_background_indicator, Sci::INDIC_STRAIGHTBOX, std::nullopt);
    define_indicator(view, span_underline_indicator, Sci::INDIC_PLAIN, std::nullopt);
    define_indicator(view, link_background_indicator, Sci::INDIC_STRAIGHTBOX, dark(theme) ? 0x62442A : 0xFFE8D6);
    define_indicator(view, link_underline_indicator, Sci::INDIC_PLAIN, dark(theme) ? 0xEFAF61 : 0xB45E1E);
    define_indicator(view, smart_highlight_indicator, Sci::INDIC_STRAIGHTBOX, dark(theme) ? 0x2A5851 : 0xA6EFE2);
    define_indicator(view, decoration_indicator, Sci::INDIC_PLAIN, dark(theme) ? 0x5C66FF : 0x1C2BC4);
}

std::pair<std::size_t, std::size_t> visible_document_lines(QsciScintillaBase& view) {
    const long first_visible = view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long on_screen = view.SendScintilla(Sci::SCI_LINESONSCREEN);
    const long first = view.SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(first_visible));
    // One more display line for the partly shown one at the bottom.
    const long last = view.SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE,
                                         static_cast<unsigned long>(first_visible + std::max(on_screen, 1L)));
    return {static_cast<std::size_t>(std::max(first, 0L)), static_cast<std::size_t>(std::max(last, first))};
}

void style_document_lines(AppState& state, DocumentId id, std::size_t first, std::size_t last) {
    if (!state.syntax) return;
    DocumentWindowParts* parts = state.document_views().find(id);
    if (!parts) return;
    DocumentSyntaxRequests& requests = parts->styling.requests;
    // Generation 0 means that no result has been applied yet, and a mismatch, such as applied 4
    // against current 5, that the spans describe an older text. The lines stay unmarked, so a
    // later call can style them.
    if (requests.applied_generation == 0 || requests.applied_generation != requests.generation->load()) return;
    // The views show no text until it is loaded, and paint again then. A text shown in pieces
    // has lines of its own in the component; it is shown plain.
    if (parts->buffer->loading() || parts->buffer->shown_in_pieces()) return;
    Sci& editor = parts->buffer->owner();
    const auto line_count = static_cast<std::size_t>(editor.SendScintilla(Sci::SCI_GETLINECOUNT));
    // A cleared list or a changed line count starts over with no line marked; restyle_document
    // relies on this after emptying the list.
    if (requests.styled_lines.size() != line_count) requests.styled_lines.assign(line_count, false);
    // Scintilla counts one line even in an empty text, so the subtraction does not wrap.
    last = std::min(last, line_count - 1);
    if (first > last) return;
    const DocumentSyntaxState& syntax = parts->styling.syntax;
    const StylingContext context{state.syntax->styles().theme(), syntax.document_language().language,
                                 &syntax.style_overrides(), syntax.clone_link_options().indicator};
    // Styling moves Scintilla's styled-up-to mark; what it asks for next is left as it was.
    const long end_styled = editor.SendScintilla(Sci::SCI_GETENDSTYLED);
    bool styled_any = false;
    for (std::size_t line = first; line <= last; ++line) {
        if (requests.styled_lines[line]) continue;
        // The mark belongs to the document, not to a view, so a second pane showing the same line
        // skips it.
        requests.styled_lines[line] = true;
        state.syntax->styled_bytes += style_line(editor, syntax, context, state.syntax->styles(), line, line_count);
        styled_any = true;
    }
    if (styled_any) editor.SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(end_styled), 0L);
}

namespace {

// Styles what the document's views show. The component repaints the stretches whose styles or
// indicators the new ones change, and nothing else: a result that changes nothing on screen (most
// of those after a typed key) repaints nothing. A hidden view styles its lines as it paints them.
void style_shown_lines(AppState& state, DocumentId id, DocumentWindowParts& parts) {
    for (const auto& view : parts.views) {
        if (!view || !view->isVisible()) continue;
        const auto [first, last] = visible_document_lines(*view);
        style_document_lines(state, id, first, last);
    }
}

}  // namespace

void restyle_document(AppState& state, DocumentId id) {
    DocumentWindowParts* parts = state.document_views().find(id);
    if (!parts) return;
    parts->styling.requests.styled_lines.clear();
    style_shown_lines(state, id, *parts);
}

void restyle_document_lines(AppState& state, DocumentId id, const MendedLines& lines) {
    DocumentWindowParts* parts = state.document_views().find(id);
    if (!parts) return;
    // Which lines are styled follows the lines through the edits; the mended ones are not.
    std::vector<bool>& styled = parts->styling.requests.styled_lines;
    // A run reaching past the recorded lines means the marks cannot be carried over, for instance
    // because the list was just cleared; the lines are then styled afresh.
    const bool fits = std::ranges::all_of(
        lines.runs, [&](const LineMend& run) { return run.previous_first + run.previous_count <= styled.size(); });
    if (!fits) {
        styled.clear();
    } else if (!lines.runs.empty()) {
        std::vector<bool> moved;
        moved.reserve(styled.size());
        std::size_t kept = 0;
        for (const LineMend& run : lines.runs) {
            // kept is the first old entry not yet carried over; the min makes the copied stretch
            // empty, not reversed, when a run starts inside the one before it.
            const auto from = styled.begin() + static_cast<std::ptrdiff_t>(std::min(kept, run.previous_first));
            moved.insert(moved.end(), from, styled.begin() + static_cast<std::ptrdiff_t>(run.previous_first));
            moved.insert(moved.end(), run.count, false);
            kept = std::max(kept, run.previous_first + run.previous_count);
        }
        moved.insert(moved.end(), styled.begin() + static_cast<std::ptrdiff_t>(kept), styled.end());
        styled = std::move(moved);
    }
    style_shown_lines(state, id, *parts);
}

// The view is the parent and deletes the styler with itself, so view_ needs no check; state_ is a
// plain reference and has to outlive the view.
PaintStyler::PaintStyler(AppState& state, EditorView& view) : QObject(&view), state_(state), view_(view) {}

// Runs before the viewport handles the event; returning false passes the event on, so the paint
// itself still happens.
bool PaintStyler::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        const auto [first, last] = visible_document_lines(view_);
        style_document_lines(state_, view_.document(), first, last);
    }
    return false;
}

void attach_syntax_styling(AppState& state, EditorView& view) {
    define_syntax_styles(state, view);
    view.viewport()->installEventFilter(new PaintStyler(state, view));
    // Scintilla asks the container for styles up to what it paints; the paint hook has styled the
    // visible lines already, so the request is answered by moving the mark.
    QObject::connect(&view, &QsciScintillaBase::SCN_STYLENEEDED, &view, [&state, &view](int position) {
        // Lines the paint filter has done are marked and skipped here. The mark is moved even when
        // the spans are out of date and nothing was styled, so the request still counts as
        // answered.
        const auto [first, last] = visible_document_lines(view);
        style_document_lines(state, view.document(), first, last);
        view.SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(position), 0L);
    });
}

}  // namespace quillmark::app
