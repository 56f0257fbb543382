#include "quillmark/panels/markdown_worker.hpp"

#include "quillmark/panels/markdown_preview.hpp"

namespace quillmark {

void run_markdown_worker(MarkdownTaker& taker, Sender<MarkdownRenderResult> results, const Clock& clock,
                         const std::stop_token& stop) {
    const std::stop_callback wake_on_stop(stop, taker.closer());
    serve_mailbox(taker, clock, [&](SingleSlot, MarkdownRenderRequest request) {
        if (stop.stop_requested()) return;
        const std::string source = request.text.to_string();
        MarkdownRenderResult result{{}, {}, source.size(), request.generation};
        if (auto html = render_markdown_preview_html(source)) {
            result.html = std::move(*html);
        } else {
            result.text = render_markdown_text(source);
        }
        (void)results.send(std::move(result));
    });
}

}  // namespace quillmark
