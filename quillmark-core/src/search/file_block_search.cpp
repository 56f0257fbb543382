#include "quillmark/search/file_block_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "quillmark/base/child_process.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/document_text.hpp"

namespace quillmark {

FileBlockSearchEnd visit_file_matches_in_blocks(const std::filesystem::path& path, const CompiledSearchQuery& query,
                                                std::uint64_t max_file_bytes,
                                                const std::function<bool(SearchMatchContext&&)>& visit,
                                                const FileBlockSearchOptions& options) {
    using enum FileBlockSearchEnd;
    // A match that may hold a line break could span two blocks.
    if (!query.within_one_line) return whole_file_needed;
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return whole_file_needed;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > max_file_bytes) {
        return whole_file_needed;
    }
    const std::size_t block = std::max<std::size_t>(options.block_bytes, 1);
    // The buffer holds the start of a line not searched yet, then what the next read adds. Blocks
    // are cut after their last LF: a CR LF pair or a UTF-8 sequence is never split, each block's
    // line breaks normalise on their own, and no match crosses a cut. It is small and reused, so
    // its pages are mapped once and stay in the caches: the first touch of fresh pages costs more
    // than reading into them where page tables are kept by a hypervisor.
    std::size_t capacity = 2 * block;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::string normalized;
    std::size_t held = 0;
    std::uint64_t bytes_read = 0, lines_before = 0, text_before = 0;
    bool first_block = true;
    for (;;) {
        // A line longer than the room left moves to a larger buffer, with what it holds so far.
        if (capacity - held < block) {
            capacity = 2 * (held + block);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), buffer.get(), held);
            buffer = std::move(larger);
        }
        const ssize_t n = ::read(file.get(), buffer.get() + held, block);
        if (n < 0) {
            if (errno == EINTR) continue;
            return whole_file_needed;
        }
        bytes_read += static_cast<std::uint64_t>(n);
        if (options.after_read) options.after_read(bytes_read);
        if (bytes_read > max_file_bytes) return whole_file_needed;
        const std::size_t filled = held + static_cast<std::size_t>(n);
        const bool at_end = n == 0;
        std::size_t cut = filled;
        if (!at_end) {
            const void* last_break = ::memrchr(buffer.get() + held, '\n', static_cast<std::size_t>(n));
            if (last_break == nullptr) {
                held = filled;
                continue;
            }
            cut = static_cast<std::size_t>(static_cast<const char*>(last_break) - buffer.get()) + 1;
        }
        const std::string_view piece(buffer.get(), cut);
        // A byte-order mark means decoding; it lies whole in the first block, before any LF.
        if (first_block && piece.starts_with("\xEF\xBB\xBF")) return whole_file_needed;
        first_block = false;
        const Utf8TextScan scan = scan_utf8_text(piece, normalized);
        if (scan.first_invalid || scan.has_nul || scan.has_escape) return whole_file_needed;
        const std::string_view text = scan.normalized ? std::string_view(normalized) : piece;
        bool visitor_stopped = false;
        // The line breaks before the last match are counted by the search already.
        std::uint64_t breaks_before_last = 0;
        std::size_t last_start = 0;
        visit_matches_with_context(query, text, [&](SearchMatchContext&& context) {
            breaks_before_last = context.line - 1;
            last_start = context.byte_start;
            context.line += lines_before;
            context.byte_start += text_before;
            context.byte_end += text_before;
            visitor_stopped = !visit(std::move(context));
            return !visitor_stopped;
        });
        if (visitor_stopped) return stopped;
        if (at_end) return searched;
        lines_before += breaks_before_last + count_byte(text.substr(last_start), '\n');
        text_before += text.size();
        held = filled - cut;
        if (held > 0) std::memmove(buffer.get(), buffer.get() + cut, held);
    }
}

}  // namespace quillmark
