/*
 * Renders Markdown requests taken from a mailbox and sends back the result with the source's size
 * and the request's generation.
 */
#include "quillmark/panels/markdown_worker.hpp"

#include "quillmark/panels/markdown_preview.hpp"

namespace quillmark {

void run_markdown_worker(MarkdownTaker& taker, Sender<MarkdownRenderResult> results, const Clock& clock,
                         const std::stop_token& stop) {
    // Registered before serving starts; if stop was already requested, the closer runs right here.
    const std::stop_callback wake_on_stop(stop, taker.closer());
    serve_mailbox(taker, clock, [&](SingleSlot, MarkdownRenderRequest request) {
        if (stop.stop_requested()) return;
        const std::string source = request.text.to_string();
        (void)results.send(MarkdownRenderResult{render_markdown_text(source), source.size(), request.generation});
    });
}

}  // namespace quillmark
