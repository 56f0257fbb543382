#include "panels/command_line_window.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "quillmark/startup/command_line.hpp"
#include "quillmark/ui/tool_window_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "ui/plain_label.hpp"
#include "ui/style_binding.hpp"
#include "ui/tool_window.hpp"

namespace quillmark::app {

namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::unique_ptr<QWidget> command_line_option_row(AppState& state, std::string_view option, std::string_view description,
                                                 std::size_t index) {
    auto row = std::make_unique<QWidget>();
    row->setObjectName(QStringLiteral("command_line_row"));
    auto* layout = new QHBoxLayout(row.get());
    auto* option_cell = new QLabel(qtext(option));
    option_cell->setTextFormat(Qt::PlainText);
    QFont bold = option_cell->font();
    bold.setPointSize(11);
    bold.setBold(true);
    option_cell->setFont(bold);
    // 210 wide, or as wide as the longest option needs in this system's font; the description
    // wraps in the rest of the row, which grows with it.
    int widest = 0;
    for (const auto& entry : command_line_option_list())
        widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(qtext(entry.option)));
    option_cell->setFixedWidth(std::max(210, widest + 4));
    auto* description_cell = new QLabel(qtext(description));
    description_cell->setTextFormat(Qt::PlainText);
    description_cell->setWordWrap(true);
    QFont plain = description_cell->font();
    plain.setPointSize(11);
    description_cell->setFont(plain);
    description_cell->setToolTip(qtext(description));
    layout->addWidget(option_cell, 0, Qt::AlignVCenter);
    layout->addWidget(description_cell, 1, Qt::AlignVCenter);
    bind_style(*row, [&state, index] {
        (void)state.cells().settings_revision.get();
        return style_command_line_row(make_ui_palette(state.handles.settings.settings.editor.theme), index);
    });
    return row;
}

void open_command_line_arguments(AppState& state) {
    (void)open_tool_window(
        state, &state.cells().command_line_window, ToolWindow::command_line_arguments, [&state](QWidget& window) {
            auto* layout = new QVBoxLayout(&window);
            auto* heading = new QLabel(QStringLiteral("Command Line Arguments"));
            QFont font = heading->font();
            font.setPointSize(20);
            font.setBold(true);
            heading->setFont(font);
            layout->addWidget(heading);
            auto* caption =
                new QLabel(QStringLiteral("Reference-compatible startup controls, native-path multi-file launch, and "
                                          "Quillmark workspace extensions."));
            caption->setWordWrap(true);
            layout->addWidget(caption);
            auto* syntax = new QGroupBox(QStringLiteral("Syntax"));
            auto* syntax_layout = new QVBoxLayout(syntax);
            syntax_layout->addWidget(new QLabel(QStringLiteral("quillmark.exe [options] [file …]")));
            layout->addWidget(syntax);
            auto* list = new QWidget();
            auto* rows = new QVBoxLayout(list);
            rows->setSpacing(0);
            rows->setContentsMargins(0, 0, 0, 0);
            const auto options = command_line_option_list();
            for (std::size_t i = 0; i < options.size(); ++i) {
                rows->addWidget(command_line_option_row(state, options[i].option, options[i].description, i).release());
            }
            auto* scroll = new QScrollArea();
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(list);
            layout->addWidget(scroll, 1);
            layout->addWidget(new QLabel(QStringLiteral("Example: quillmark.exe -n12 -c5 -lpowershell -ro build.ps1")));
            auto* ok = new QPushButton(QStringLiteral("OK"));
            QObject::connect(ok, &QPushButton::clicked, &window, [&window] { window.close(); });
            layout->addWidget(ok, 0, Qt::AlignRight);
        });
}

}  // namespace quillmark::app
