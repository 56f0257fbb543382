#include "panels/command_line_window.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "quillmark/startup/command_line.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "ui/plain_label.hpp"
#include "ui/report_window_parts.hpp"
#include "ui/tool_window.hpp"

namespace quillmark::app {

namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string css_colour(Rgba colour) {
    return fmt::format("rgba({}, {}, {}, {})", colour.r, colour.g, colour.b, colour.a);
}

}  // namespace

std::unique_ptr<QWidget> command_line_option_row(const AppState& state, std::string_view option,
                                                 std::string_view description, std::size_t index) {
    const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
    auto row = std::make_unique<QWidget>();
    row->setObjectName(QStringLiteral("command_line_row"));
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setMinimumHeight(34);
    const std::string background = index % 2 == 1 ? css_colour(palette.stripe) : std::string("transparent");
    row->setStyleSheet(qtext(fmt::format("#command_line_row {{ background: {}; border-bottom: 1px solid {}; }}",
                                         background, css_colour(at_percent(palette.text, 10)))));
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(0);
    PlainLabel* option_cell = report_label(*row, qtext(option), 11, Bold::yes);
    option_cell->setObjectName(QStringLiteral("command_line_option"));
    option_cell->setFixedWidth(210);
    // One line, cut with an ellipsis where the window is narrow; the tooltip keeps it whole.
    PlainLabel* description_cell = report_label(*row, qtext(description), 11);
    description_cell->setObjectName(QStringLiteral("command_line_description"));
    description_cell->set_elide(true);
    description_cell->setMinimumWidth(0);
    description_cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    description_cell->setToolTip(qtext(description));
    layout->addWidget(option_cell, 0, Qt::AlignVCenter);
    layout->addWidget(description_cell, 1, Qt::AlignVCenter);
    return row;
}

namespace {

// A full-width box on the surface colour with a 1-pixel border and corners of 4.
PlainLabel* boxed_text(QWidget& parent, const UiPalette& palette, const QString& text, int pixel_size, int padding,
                       const QString& name) {
    PlainLabel* box = report_label(parent, text, pixel_size);
    box->setObjectName(name);
    box->setStyleSheet(qtext(fmt::format(
        "#{} {{ background: {}; border: 1px solid {}; border-radius: 4px; "
        "padding: {}px; }}",
        name.toStdString(), css_colour(palette.surface), css_colour(at_percent(palette.text, 16)), padding)));
    return box;
}

}  // namespace

void open_command_line_arguments(AppState& state) {
    (void)open_tool_window(
        state, &state.cells().command_line_window, ToolWindow::command_line_arguments, [&state](QWidget& window) {
            const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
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
            caption->setStyleSheet(qtext(fmt::format("color: {};", css_colour(at_percent(palette.text, 70)))));
            header->addWidget(caption);
            layout->addLayout(header);
            layout->addWidget(report_label(window, QStringLiteral("Syntax"), 12, Bold::yes));
            layout->addWidget(boxed_text(window, palette, QStringLiteral("quillmark.exe [options] [file …]"), 12, 10,
                                         QStringLiteral("command_line_syntax")));
            auto* list = new QWidget();
            auto* rows = new QVBoxLayout(list);
            rows->setSpacing(0);
            rows->setContentsMargins(0, 0, 0, 0);
            const auto options = command_line_option_list();
            for (std::size_t i = 0; i < options.size(); ++i) {
                rows->addWidget(command_line_option_row(state, options[i].option, options[i].description, i).release());
            }
            rows->addStretch(1);
            auto* scroll = new QScrollArea();
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(list);
            layout->addWidget(scroll, 1);
            layout->addWidget(boxed_text(window, palette,
                                         QStringLiteral("Example: quillmark.exe -n12 -c5 -lpowershell -ro build.ps1"),
                                         11, 9, QStringLiteral("command_line_example")));
            auto* buttons = new QHBoxLayout;
            buttons->addStretch(1);
            QPushButton* ok = accent_button(state, window, QStringLiteral("OK"), 92);
            ok->setObjectName(QStringLiteral("command_line_ok"));
            QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
            buttons->addWidget(ok);
            layout->addLayout(buttons);
            close_on_escape(window);
        });
}

}  // namespace quillmark::app
