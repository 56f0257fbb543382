/*
 * Fills a tool window with a reference of the program's launch options: headings, a syntax box, a
 * scrolled list of option rows, an example and an OK button. `open_command_line_arguments` hands a
 * builder to `open_tool_window`, and the builder makes one row for each entry of
 * `command_line_option_list`, in that order. Colours are not fixed when the widgets are made: each
 * bound style reads `settings_revision` and then builds a palette from the current theme, so a
 * settings change restyles the open window.
 */
#include "panels/command_line_window.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillmark/startup/command_line.hpp"
#include "quillmark/ui/tool_window_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "quillmark/ui/windows_dialog_styles.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

// The length is passed along because a `string_view` need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Built anew on each call, so a style binding that runs again picks up the theme set at that
// moment.
UiPalette window_palette(const Settings& settings) { return make_ui_palette(settings.editor.theme); }

}  // namespace

// The row comes back without a parent, and the caller owns it until it goes into a layout. The
// texts are copied into the labels, so the views need to be valid only during the call.
std::unique_ptr<QWidget> command_line_option_row(EditorAccess editor, std::string_view option,
                                                 std::string_view description, std::size_t index) {
    auto row = std::make_unique<QWidget>();
    row->setObjectName(QStringLiteral("command_line_row"));
    auto* layout = new QHBoxLayout(row.get());
    PlainLabel* option_cell = report_label(*row, qtext(option), 11, Bold::yes);
    option_cell->setObjectName(QStringLiteral("command_line_option"));
    option_cell->setFixedWidth(210);
    // One line, cut with an ellipsis where the window is narrow; the tooltip keeps it whole.
    PlainLabel* description_cell = report_label(*row, qtext(description), 11);
    description_cell->setObjectName(QStringLiteral("command_line_description"));
    description_cell->set_elide(true);
    description_cell->setMinimumWidth(0);
    // The text's own width no longer counts in the layout. With the stretch of 1, this cell takes
    // whatever the fixed 210 pixels of the option leave over, and shrinks before anything else
    // does.
    description_cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    description_cell->setToolTip(qtext(description));
    layout->addWidget(option_cell, 0, Qt::AlignVCenter);
    layout->addWidget(description_cell, 1, Qt::AlignVCenter);
    // The binding outlives this call, so it captures `editor` and `index` by value. The discarded
    // read of `settings_revision` is there for the subscription; the settings themselves are read
    // directly.
    bind_style(*row, [editor, index] {
        (void)editor.documents.cells.settings_revision.get();
        return style_command_line_row(window_palette(editor.settings), index);
    });
    return row;
}

namespace {

// A text in a box of its own look, following the theme while the window is open.
PlainLabel* boxed_text(EditorAccess editor, QWidget& parent, const QString& text, Style (*look)(const UiPalette&),
                       const QString& name) {
    auto* box = new PlainLabel(text, &parent);
    box->setObjectName(name);
    // `look` is a plain function pointer, so the same binding serves the syntax box and the
    // example box, each with its own style function.
    bind_style(*box, [editor, look] {
        (void)editor.documents.cells.settings_revision.get();
        return look(window_palette(editor.settings));
    });
    return box;
}

}  // namespace

void open_command_line_arguments(PanelAccess panels) {
    (void)open_tool_window(
        panels, &panels.window.cells.command_line_window, ToolWindow::command_line_arguments,
        [panels](QWidget& window) {
            // `panels` is captured by value, because the style bindings made in here keep using
            // the editor access after the function has returned.
            auto* layout = new QVBoxLayout(&window);
            auto* header = new QVBoxLayout;
            header->setSpacing(2);
            header->addWidget(report_label(window, QStringLiteral("Command Line Arguments"), 20, Bold::yes));
            PlainLabel* caption =
                report_label(window,
                             QStringLiteral("Reference-compatible startup controls, native-path multi-file launch, and "
                                            "Quillmark workspace extensions."),
                             11);
            caption->setObjectName(QStringLiteral("command_line_caption"));
            caption->setWordWrap(true);
            // The caption has its own binding because its muted colour comes from the theme.
            bind_style(*caption, [editor = panels.editor] {
                (void)editor.documents.cells.settings_revision.get();
                return style_caption_11_muted(window_palette(editor.settings));
            });
            header->addWidget(caption);
            layout->addLayout(header);
            layout->addWidget(report_label(window, QStringLiteral("Syntax"), 12, Bold::yes));
            layout->addWidget(boxed_text(panels.editor, window, QStringLiteral("quillmark.exe [options] [file …]"),
                                         style_command_line_syntax_box, QStringLiteral("command_line_syntax")));
            auto* list = new QWidget();
            auto* rows = new QVBoxLayout(list);
            rows->setSpacing(0);
            rows->setContentsMargins(0, 0, 0, 0);
            const auto options = command_line_option_list();
            for (std::size_t i = 0; i < options.size(); ++i) {
                // `release` gives up ownership safely only because `rows` is already the layout of
                // `list`: `addWidget` makes the row a child of `list`, which then deletes it. The
                // index counts from 0 and picks the row's stripe.
                rows->addWidget(
                    command_line_option_row(panels.editor, options[i].option, options[i].description, i).release());
            }
            // Takes up spare height, so the rows stay together at the top when the window is
            // taller than the list.
            rows->addStretch(1);
            auto* scroll = new QScrollArea();
            // The list follows the width of the viewport, so a narrow window shortens the
            // descriptions. Without this the rows would keep their own width and, with the
            // horizontal bar off, could not be scrolled into view.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(list);
            layout->addWidget(scroll, 1);
            layout->addWidget(boxed_text(panels.editor, window,
                                         QStringLiteral("Example: quillmark.exe -n12 -c5 -lpowershell -ro build.ps1"),
                                         style_command_line_example_box, QStringLiteral("command_line_example")));
            auto* buttons = new QHBoxLayout;
            buttons->addStretch(1);
            QPushButton* ok = accent_button(panels.settings, window, QStringLiteral("OK"), 92);
            ok->setObjectName(QStringLiteral("command_line_ok"));
            QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
            buttons->addWidget(ok);
            layout->addLayout(buttons);
            close_on_escape(window);
        });
}

}  // namespace quillmark::app
