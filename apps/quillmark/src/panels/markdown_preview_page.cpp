/*
 * Shows the active document as Markdown reading text in the side panel and exports it as HTML.
 * Effects on the document, caret and settings cells restart a delayed render, which posts the text
 * with a generation number to a worker; the answer comes back through a result stream and sets the
 * cells the widgets are bound to. The generation numbers and two document-and-revision keys decide
 * which requests are sent and which answers are still wanted. The functions at the end find the
 * page's state object by name under the main window, and do without it when it was not built.
 */
#include "panels/markdown_preview_page.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "files/file_commands.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/panels/markdown_preview.hpp"
#include "quillmark/panels/markdown_worker.hpp"
#include "widgets/panel_parts.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/style_binding.hpp"
#include "window_core/deferred_timer.hpp"
#include "window_core/result_stream.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

namespace {

inline constexpr std::string_view markdown_results_thread_name = "quillmark-results-markdown";

struct RenderState {
    MarkdownRenderState state = MarkdownRenderState::no_document;
    // Taken from the worker's result; 0 in the states that have no rendered text.
    std::uint64_t bytes = 0;
    friend bool operator==(const RenderState&, const RenderState&) = default;
};

// The page's cells and its worker's two ends, owned by the page view.
class MarkdownPreviewPage final : public QObject {
public:
    // Wires the round trip: requests leave through the mailbox, the worker sends its results into
    // the channel, and the result stream hands each one to apply().
    MarkdownPreviewPage(AppState& state, QObject* parent) : QObject(parent), state_(state) {
        auto ends = make_request_mailbox<SingleSlot, MarkdownRenderRequest>();
        mailbox_ = std::make_unique<MarkdownMailbox>(std::move(ends.mailbox));
        auto [sender, receiver] = make_channel<MarkdownRenderResult>(unbounded);
        // The worker gets a plain pointer to the clock, so the application's clock must outlive
        // the worker thread.
        const Clock* clock = &state.clock();
        start_worker_or_exit(
            state.handles.threads, std::string(markdown_worker_thread_name), "Markdown worker",
            [taker = std::make_shared<MarkdownTaker>(std::move(ends.taker)), sender = std::move(sender),
             clock](std::stop_token stop) mutable { run_markdown_worker(*taker, std::move(sender), *clock, stop); });
        results_ = std::make_unique<ResultStream<MarkdownRenderResult>>(
            state.handles.threads, std::string(markdown_results_thread_name), "Markdown results", std::move(receiver),
            [this](MarkdownRenderResult result) { apply(std::move(result)); });
    }

    Text rendered_text;
    Text status_line;
    Signal<RenderState> render_state;
    // Typing in the field and set_markdown_custom_css() both write this cell, and the export reads
    // it, so the field itself is never asked for its text.
    Text custom_css;

    // Asks for a render 180 ms from now; a newer request or hiding the page supersedes it.
    void schedule() {
        // Each callback carries its own number: after two calls that give out 1 and 2, the
        // callback with 1 finds generation_ at 2 and returns. in_flight_ is left alone, so an
        // answer already awaited is still accepted while the new delay runs.
        const std::uint64_t generation = ++generation_;
        state_.deferred().schedule(DeferredKind::markdown_preview, [this, generation] { render(generation); });
    }
    void cancel() {
        // Both stages are dropped: the new number makes a waiting callback stale, and in_flight_
        // at 0 makes apply() refuse an answer already on its way. shown_ is kept, so showing the
        // page again with the same text needs no new parse.
        ++generation_;
        in_flight_ = 0;
        state_.deferred().supersede(DeferredKind::markdown_preview);
    }

private:
    void render(std::uint64_t generation) {
        AppSignals& cells = state_.cells();
        if (generation != generation_ || !cells.markdown_preview_shown.peek()) return;
        const auto id = cells.active_document.peek();
        // An active id whose entry is no longer in the store ends up like no id at all: a null
        // entry and the no_document state.
        const DocumentEntry* entry = id ? state_.handles.document_store.find_document_entry(*id) : nullptr;
        if (entry == nullptr || entry->text.empty()) {
            const RenderState now{entry ? MarkdownRenderState::empty : MarkdownRenderState::no_document, 0};
            // Forgetting the shown key makes the next text count as new. Clearing in_flight_
            // refuses a late answer for the previous text, which would otherwise replace the empty
            // state.
            shown_.reset();
            in_flight_ = 0;
            // Set as one batch because the body's effect reads both the text and the state and
            // should see them change together.
            batch([&] {
                rendered_text.set({});
                render_state.set(now);
                status_line.set(markdown_render_status_text(now.state, 0));
            });
            return;
        }
        // The text shown already: nothing to parse again (the caret moved, or a setting changed).
        const std::pair<DocumentId, std::uint64_t> key{entry->id, entry->text_revision};
        // The same text is already being parsed, so its answer will do. With revision 7 posted as
        // generation 3, a caret move leads to render(4); the keys match, in_flight_ stays 3, and
        // answer 3 is accepted when it comes.
        if (in_flight_ != 0 && posted_ == key) return;
        // The shown key counts only while nothing is awaited. If A is shown and B is being parsed,
        // a return to A must post A again, so that B's answer is refused as outdated.
        if (in_flight_ == 0 && shown_ == key && render_state.peek().state == MarkdownRenderState::rendered) return;
        // The parse runs on the worker; the window thread only swaps in its text.
        posted_ = key;
        // From here on, answers to earlier requests no longer match and are ignored by apply().
        in_flight_ = generation;
        mailbox_->post(SingleSlot{}, MarkdownRenderRequest{entry->text, generation}, Instant{});
    }

    void apply(MarkdownRenderResult result) {
        // Only the answer to the newest request counts; a render asked for since then follows it.
        if (result.generation != in_flight_ || !state_.cells().markdown_preview_shown.peek()) return;
        in_flight_ = 0;
        const RenderState now{MarkdownRenderState::rendered, result.bytes};
        // posted_ still belongs to this answer: a later post would have changed in_flight_ too,
        // and the check above would have returned.
        shown_ = posted_;
        batch([&] {
            rendered_text.set(std::move(result.text));
            render_state.set(now);
            status_line.set(markdown_render_status_text(now.state, now.bytes));
        });
    }

    AppState& state_;
    // Last number given out. It is raised before use, so the first request is 1 and the 0 of
    // in_flight_ can't match a real request.
    std::uint64_t generation_ = 0;
    // The generation of the request the worker is rendering; 0 when none is awaited.
    std::uint64_t in_flight_ = 0;
    // The document and text revision of the last request and of the text shown.
    std::optional<std::pair<DocumentId, std::uint64_t>> posted_, shown_;
    std::unique_ptr<MarkdownMailbox> mailbox_;
    // Declared last so that it is destroyed first: its callback captures this and writes the cells
    // and keys above.
    std::unique_ptr<ResultStream<MarkdownRenderResult>> results_;
};

// Null when the main window is gone or the page was never built, so callers must check. The class
// has no Q_OBJECT macro, so the search goes by the object name alone: it must stay the one set in
// build_markdown_preview_page(), and no other object under the window may use it.
MarkdownPreviewPage* page_of(const QPointer<QWidget>& main_window) {
    if (!main_window) return nullptr;
    return main_window->findChild<MarkdownPreviewPage*>(QStringLiteral("markdown_preview_state"));
}

}  // namespace

void build_markdown_preview_page(AppState& state, QWidget& dock) {
    auto* page = new QWidget(&dock);
    page->setObjectName(QStringLiteral("markdown_preview_page"));
    // A child of the page, so Qt deletes it together with the page.
    auto* model = new MarkdownPreviewPage(state, page);
    model->setObjectName(QStringLiteral("markdown_preview_state"));
    auto* column = new QVBoxLayout(page);
    QPushButton* close =
        add_panel_header(*column, *page, QStringLiteral("Markdown Preview"), QStringLiteral("Close Markdown Preview"),
                         QStringLiteral("markdown_preview_close"), [&state] {
                             // Clearing the flag also reaches the last effect of this function,
                             // which cancels a waiting render.
                             state.cells().markdown_preview_shown.set(false);
                             update_panel_layout(state, SidePanelTab::preview, false);
                             state.cells().settings_trigger.update([](std::uint64_t& n) { ++n; });
                         });
    auto* export_button = new QPushButton(QStringLiteral("Export HTML\u2026"), page);
    export_button->setObjectName(QStringLiteral("markdown_export"));
    export_button->setAutoDefault(false);
    auto* export_look = new QGraphicsOpacityEffect(export_button);
    export_button->setGraphicsEffect(export_look);
    // Beside the title, before the close button: in the header row just added to the column.
    if (auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(column->count() - 1)->layout())) {
        // Inserting at the close button's own index pushes that button one place to the right:
        // from index 1 it moves to 2, and the export button takes 1.
        row->insertWidget(row->indexOf(close), export_button);
    }
    auto* body = new QTextEdit(page);
    body->setObjectName(QStringLiteral("markdown_preview_body"));
    body->setReadOnly(true);
    body->setAcceptRichText(false);
    body->setFrameShape(QFrame::NoFrame);
    body->document()->setDocumentMargin(15);
    QFont body_font = body->font();
    body_font.setPixelSize(14);
    body->setFont(body_font);
    // Body and card take turns in the same space: the effect below shows the body only in the
    // rendered state and gives the card a state to show in the others. Both have stretch 1, so
    // either can fill the column.
    column->addWidget(body, 1);
    auto* card = new EmptyStateCard({}, page);
    column->addWidget(card, 1);
    column->addWidget(
        report_label(*page, QStringLiteral("Custom CSS (safe subset; applies to HTML export)"), 10, Bold::yes));
    auto* css = new QLineEdit(page);
    css->setObjectName(QStringLiteral("markdown_custom_css"));
    css->setMaximumWidth(330);
    css->setPlaceholderText(QStringLiteral("p { max-width: 70ch; }"));
    column->addWidget(css);
    auto* status = report_label(*page, {}, 10);
    status->setObjectName(QStringLiteral("markdown_preview_status"));
    column->addWidget(status);
    install_side_panel_page(state, SidePanelTab::preview, *page, body);

    QObject::connect(export_button, &QPushButton::clicked, page,
                     [&state] { export_markdown_html(state, file_commands(state)); });
    // textEdited is emitted for the user's typing but not for setText(), so the effect that copies
    // the cell back into the field does not come round to this handler.
    QObject::connect(css, &QLineEdit::textEdited, page,
                     [model](const QString& text) { model->custom_css.set(text.toStdString()); });

    bind_effect(*page, [&state, page] { page->setVisible(state.cells().markdown_preview_shown.get()); });
    bind_effect(*body, [&state, model, body, card, export_button, export_look] {
        const RenderState now = model->render_state.get();
        const bool rendered = now.state == MarkdownRenderState::rendered;
        body->setVisible(rendered);
        card->show_state(
            rendered ? std::nullopt
                     : panel_empty_state(EmptyStatePanel::markdown_preview, static_cast<std::uint8_t>(now.state)));
        export_button->setEnabled(rendered);
        // Dims the button by hand in step with its enabled state.
        export_look->setOpacity(rendered ? 1.0 : 0.42);
        (void)state.cells().settings_trigger.get();  // the theme's colours
        (void)state.cells().settings_revision.get();
        // The settings are plain data and can't be subscribed to; the two reads above are what
        // makes this effect run again after a theme change.
        const Theme theme = state.handles.settings.settings.editor.theme;
        const QString shown = QString::fromStdString(model->rendered_text.get());
        // The page is set again only when what it shows changed: setting it resets the scroll.
        const QVariant key = QStringList{shown, QString::number(static_cast<int>(theme))};
        // Text and theme are both in the key, so a change of some other setting stops here. On the
        // first run the property is an invalid QVariant, which differs from the key even when the
        // text is empty, so the colours are set then too.
        if (body->property("shown") == key) return;
        body->setProperty("shown", key);
        // A style rule of its own, since the window's style sheet would win over a palette.
        const MarkdownPreviewColours colours = markdown_preview_colours(theme);
        body->setStyleSheet(QStringLiteral("QTextEdit { background-color: %1; color: %2; }")
                                .arg(QString::fromLatin1(colours.background), QString::fromLatin1(colours.text)));
        // Set as plain text, so angle brackets in the rendered text appear as characters and are
        // not read by Qt as markup.
        body->setPlainText(shown);
        // The line spacing belongs to the text blocks, and setPlainText() has just replaced them,
        // so it has to be applied again after every new text.
        QTextCursor all(body->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spaced);
    });
    bind_effect(*status, [model, status] { status->setText(QString::fromStdString(model->status_line.get())); });
    bind_effect(*css, [model, css] {
        const QString text = QString::fromStdString(model->custom_css.get());
        // Skipped when equal, because setText() moves the cursor to the end and would disturb
        // someone typing in the middle of the field.
        if (css->text() != text) css->setText(text);
    });
    // A render follows every change of the shown page's document, its text or the settings.
    bind_effect(*page, [&state, model] {
        // The reads below only subscribe the effect; their values are dropped. They stand before
        // the branch so that the same cells are followed whether the page is shown or hidden.
        AppSignals& cells = state.cells();
        (void)cells.settings_trigger.get();
        (void)cells.settings_revision.get();
        (void)cells.editor_revision.get();
        (void)cells.caret_revision.get();  // also bumped by every change of the text
        (void)cells.active_document.get();
        if (cells.markdown_preview_shown.get()) {
            model->schedule();
        } else {
            model->cancel();
        }
    });
}

void set_markdown_custom_css(WindowAccess window, std::string css) {
    // Without a page the CSS is dropped. With one, the field follows through its effect on the
    // cell.
    if (MarkdownPreviewPage* page = page_of(window.main_window)) page->custom_css.set(std::move(css));
}

std::string markdown_preview_status(WindowAccess window) {
    MarkdownPreviewPage* page = page_of(window.main_window);
    return page ? page->status_line.peek() : std::string();
}

void export_markdown_html(PanelAccess panels, FileCommandState& files) {
    MarkdownPreviewPage* page = page_of(panels.window.main_window);
    if (page == nullptr) return;
    // Every outcome goes both to the page's own line and to the window's status text, hence one
    // copy and then the move.
    const auto report = [&](std::string text) {
        page->status_line.set(text);
        set_status_text(panels.window.cells, std::move(text));
    };
    // Asked first, so nothing is rendered and no dialog opens when saving is forbidden.
    if (!ensure_saving_allowed(files.host())) {
        report("HTML export is unavailable while document saving is forbidden");
        return;
    }
    const auto id = panels.window.cells.active_document.peek();
    const DocumentEntry* entry = id ? panels.editor.documents.store.find_document_entry(*id) : nullptr;
    if (entry == nullptr) {
        report("No active document");
        return;
    }
    // Rendered afresh from the document, not from the preview: the preview holds reading text
    // instead of HTML, and may lag behind by its delay. An error is reported before the user is
    // asked for a path.
    const auto html =
        render_markdown_html(entry->text.to_string(), page->custom_css.peek(), panels.editor.settings.editor.theme);
    if (!html) {
        report(html.error().message());
        return;
    }
    SaveDialogRequest request;
    request.title = "Export HTML";
    request.proposed_name = std::string(markdown_export_file_name);
    request.text_files_filter = false;
    request.filter = FileDialogFilter{"HTML", {"html", "htm"}};
    // From here on only the finished HTML is used and not the entry, so the file holds the text as
    // it was before the dialog opened.
    const auto chosen = files.host().ask_save_path(request);
    if (!chosen) {
        report("HTML export cancelled");
        return;
    }
    const auto written = write_file_atomically(*chosen, *html, SymlinkPolicy::follow);
    if (!written) {
        report("HTML export failed: " + written.error().message);
        return;
    }
    report("Exported " + display_path(*chosen));
}

}  // namespace quillmark::app
