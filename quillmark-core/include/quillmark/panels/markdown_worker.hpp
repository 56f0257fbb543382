// The Markdown preview's renders off the window thread. The window thread posts a snapshot of the
// active document's text with the render's generation into a one-slot mailbox (a newer request
// replaces an untaken one); the worker (quillmark-markdown) renders the page's reading text and
// sends it back with that generation, and the window thread applies only the newest generation.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

inline constexpr std::string_view markdown_worker_thread_name = "quillmark-markdown";

struct MarkdownRenderRequest {
    Rope text;
    std::uint64_t generation = 0;
};

// The page's reading text and the source's length in bytes.
struct MarkdownRenderResult {
    std::string text;
    std::uint64_t bytes = 0;
    std::uint64_t generation = 0;
};

using MarkdownMailbox = RequestMailbox<SingleSlot, MarkdownRenderRequest>;
using MarkdownTaker = MailboxTaker<SingleSlot, MarkdownRenderRequest>;

// Serves the mailbox until every posting side is gone or `stop` asks.
void run_markdown_worker(MarkdownTaker& taker, Sender<MarkdownRenderResult> results, const Clock& clock,
                         const std::stop_token& stop = {});

}  // namespace quillmark
