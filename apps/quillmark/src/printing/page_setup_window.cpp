#include "printing/page_setup_window.hpp"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "printing/print_commands.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "ui/tool_window.hpp"

namespace quillmark::app {

namespace {

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class PageSetupWindow final : public QWidget {
public:
    explicit PageSetupWindow(AppState& state) : QWidget(state.main_window, Qt::Tool), state_(state) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("page_setup_window"));
        setWindowTitle(QStringLiteral("Page Setup"));
        resize(860, 650);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Page Setup"), this);
        QFont title_font = title->font();
        title_font.setPointSize(20);
        title_font.setBold(true);
        title->setFont(title_font);
        layout->addWidget(title);
        layout->addWidget(
            new QLabel(QStringLiteral("Configure the page before previewing or printing the active document."), this));

        auto* columns = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        columns->addLayout(left, 540);

        auto* paper = section(*left, "Paper");
        paper->addWidget(new QLabel(QStringLiteral("Size"), this), 0, 0);
        choice(
            *paper, 0, 1, "Letter", [](PageSetupDrafts& d) { return d.paper == PageFormat::letter; },
            [](PageSetupDrafts& d) { d.paper = PageFormat::letter; });
        choice(
            *paper, 0, 2, "A4", [](PageSetupDrafts& d) { return d.paper == PageFormat::a4; },
            [](PageSetupDrafts& d) { d.paper = PageFormat::a4; });
        paper->addWidget(new QLabel(QStringLiteral("Orientation"), this), 1, 0);
        choice(
            *paper, 1, 1, "Portrait", [](PageSetupDrafts& d) { return !d.landscape; },
            [](PageSetupDrafts& d) { d.landscape = false; });
        choice(
            *paper, 1, 2, "Landscape", [](PageSetupDrafts& d) { return d.landscape; },
            [](PageSetupDrafts& d) { d.landscape = true; });

        auto* margins = section(*left, "Margins");
        number(*margins, 0, 0, "Top", "mm", "page_setup_margin_top", &PageSetupDrafts::margin_top);
        number(*margins, 0, 3, "Bottom", "mm", "page_setup_margin_bottom", &PageSetupDrafts::margin_bottom);
        number(*margins, 1, 0, "Left", "mm", "page_setup_margin_left", &PageSetupDrafts::margin_left);
        number(*margins, 1, 3, "Right", "mm", "page_setup_margin_right", &PageSetupDrafts::margin_right);

        auto* text = section(*left, "Printed text");
        number(*text, 0, 0, "Font size", "pt", "page_setup_font_size", &PageSetupDrafts::font_size);
        number(*text, 0, 3, "Tab width", "", "page_setup_tab_width", &PageSetupDrafts::tab_width);
        toggle(*text, 1, 0, "Line numbers", &PageSetupDrafts::line_numbers);
        toggle(*text, 1, 3, "Wrap long lines", &PageSetupDrafts::wrap_long_lines);

        auto* templates = section(*left, "Header and footer");
        text_field(*templates, 0, "Header", "page_setup_header", &PageSetupDrafts::header);
        text_field(*templates, 1, "Footer", "page_setup_footer", &PageSetupDrafts::footer);
        auto* help = new QLabel(QStringLiteral("Variables: $(FILE_NAME), $(FULL_CURRENT_PATH), $(PAGE), "
                                               "$(TOTAL_PAGES), $(SHORT_DATE), $(LONG_DATE), $(TIME)"),
                                this);
        help->setWordWrap(true);
        templates->addWidget(help, 2, 0, 1, 3);

        preview_ = new QLabel(this);
        preview_->setObjectName(QStringLiteral("page_setup_preview"));
        preview_->setTextFormat(Qt::PlainText);
        preview_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        preview_->setFixedWidth(260);
        columns->addWidget(preview_);
        layout->addLayout(columns, 1);

        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("page_setup_message"));
        message_->setTextFormat(Qt::PlainText);
        message_->setMinimumHeight(30);
        layout->addWidget(message_);

        auto* buttons = new QHBoxLayout;
        button(*buttons, "Restore defaults", [this] {
            load(default_print_preferences());
            print().page_setup_message = std::string(page_setup_defaults_restored_text);
            refresh();
        });
        buttons->addStretch(1);
        button(*buttons, "Cancel", [this] { close(); });
        button(*buttons, "Apply", [this] { apply(); });
        layout->addLayout(buttons);
        refresh();
    }

    void load(const PrintPreferences& preferences) {
        print().drafts = page_setup_drafts(preferences);
        print().page_setup_message.clear();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (print().page_setup_window == this) print().page_setup_window = nullptr;
        QWidget::closeEvent(event);
        on_tool_window_closed(state_, nullptr, this);
    }

private:
    PrintState& print() { return print_state(state_); }
    PageSetupDrafts& drafts() { return print().drafts; }

    QGridLayout* section(QVBoxLayout& column, const char* title) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* grid = new QGridLayout(box);
        column.addWidget(box);
        return grid;
    }

    void choice(QGridLayout& grid, int row, int column, const char* label, bool (*current)(PageSetupDrafts&),
                void (*choose)(PageSetupDrafts&)) {
        auto* push = new QPushButton(this);
        push->setAutoDefault(false);
        push->setMinimumWidth(92);
        connect(push, &QPushButton::clicked, this, [this, choose] {
            choose(drafts());
            refresh();
        });
        grid.addWidget(push, row, column);
        refreshers_.push_back([this, push, label, current] {
            push->setText(QString::fromStdString(marked_choice_label(label, current(drafts()))));
        });
    }

    void toggle(QGridLayout& grid, int row, int column, const char* label, bool PageSetupDrafts::*member) {
        auto* push = new QPushButton(this);
        push->setAutoDefault(false);
        push->setMinimumWidth(160);
        connect(push, &QPushButton::clicked, this, [this, member] {
            drafts().*member = !(drafts().*member);
            refresh();
        });
        grid.addWidget(push, row, column, 1, 3);
        refreshers_.push_back([this, push, label, member] {
            push->setText((drafts().*member ? QStringLiteral("☑  ") : QStringLiteral("☐  ")) +
                          QString::fromUtf8(label));
        });
    }

    QLineEdit* bound_edit(const char* name, std::string PageSetupDrafts::*member) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            drafts().*member = text.toStdString();
            refresh();
        });
        refreshers_.push_back([this, edit, member] {
            const QString text = qt_text(drafts().*member);
            if (edit->text() != text) edit->setText(text);
        });
        return edit;
    }

    void number(QGridLayout& grid, int row, int column, const char* label, const char* unit, const char* name,
                std::string PageSetupDrafts::*member) {
        grid.addWidget(new QLabel(QString::fromUtf8(label), this), row, column);
        QLineEdit* edit = bound_edit(name, member);
        edit->setFixedWidth(70);
        grid.addWidget(edit, row, column + 1);
        grid.addWidget(new QLabel(QString::fromUtf8(unit), this), row, column + 2);
    }

    void text_field(QGridLayout& grid, int row, const char* label, const char* name,
                    std::string PageSetupDrafts::*member) {
        grid.addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        QLineEdit* edit = bound_edit(name, member);
        edit->setFixedWidth(400);
        edit->setPlaceholderText(QStringLiteral("Leave empty to hide"));
        grid.addWidget(edit, row, 1, 1, 2);
    }

    void button(QHBoxLayout& row, const char* label, std::function<void()> run) {
        auto* push = new QPushButton(QString::fromUtf8(label), this);
        push->setAutoDefault(false);
        if (std::string_view(label) == "Apply") push->setMinimumWidth(92);
        connect(push, &QPushButton::clicked, this, std::move(run));
        row.addWidget(push);
    }

    void apply() {
        auto preferences = apply_page_setup(drafts());
        if (!preferences) {
            print().page_setup_message = preferences.error();
            refresh();
            return;
        }
        update_settings_and_report(
            state_, [&](Settings& settings) { settings.print = std::move(*preferences); },
            std::string(page_setup_applied_text));
        close();
    }

    void refresh() {
        for (const auto& refresher : refreshers_) refresher();
        const PageSetupDrafts& d = drafts();
        const std::string& message = print().page_setup_message;
        message_->setText(qt_text(message.empty() ? page_setup_ranges_text : message));
        // The templates are shown raw: the preview is of the page, not of one document.
        const auto band = [](const std::string& text, const char* hidden) {
            return trim_unicode(text).empty() ? std::string(hidden) : text;
        };
        std::string body;
        const char* lines[] = {"Quillmark print preview", "Text follows the selected margins.",
                               "Long lines can wrap safely."};
        for (int i = 0; i < 3; ++i) body += (d.line_numbers ? fmt::format("{}   ", i + 1) : "") + lines[i] + "\n";
        preview_->setText(qt_text(fmt::format(
            "PREVIEW\n\n{}\n\n{}\n{}\n\n{} · {}\nMargins: {} / {} / {} / {} mm\nFont: {} pt · Tab: {}\n{} · {}\n\n"
            "Margins are shown clockwise: top, right, bottom, left.",
            band(d.header, "Header hidden"), body, band(d.footer, "Footer hidden"),
            d.paper == PageFormat::letter ? "Letter" : "A4", d.landscape ? "Landscape" : "Portrait", d.margin_top,
            d.margin_right, d.margin_bottom, d.margin_left, d.font_size, d.tab_width,
            d.line_numbers ? "Line numbers" : "No line numbers", d.wrap_long_lines ? "Wrap on" : "Wrap off")));
    }

    AppState& state_;
    QLabel* preview_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
};

}  // namespace

void open_page_setup(AppState& state) {
    PrintState& print = print_state(state);
    if (QWidget* open = print.page_setup_window.data()) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    print.drafts = page_setup_drafts(state.handles.settings.settings.print);
    print.page_setup_message.clear();
    auto* window = new PageSetupWindow(state);
    print.page_setup_window = window;
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillmark::app
