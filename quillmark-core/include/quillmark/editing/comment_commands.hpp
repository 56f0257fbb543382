// Adding and removing comments with the comment tokens of the document's language: the line
// kinds over every line a region touches, the block kinds over each region by itself (with line
// comments as the fallback of a language without a block pair). Offsets are bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/languages/user_language.hpp"

namespace quillmark {

enum class CommentCommandKind : std::uint8_t {
    toggle_line = 0,
    line_comment = 1,
    line_uncomment = 2,
    block_comment = 3,
    block_uncomment = 4,
};

[[nodiscard]] std::string_view comment_command_label(CommentCommandKind kind);

struct CommentTokens {
    std::optional<std::string> line;
    std::optional<std::pair<std::string, std::string>> block;  // open, close
    friend bool operator==(const CommentTokens&, const CommentTokens&) = default;
};

// The built-in table; for user_defined, the attached definition's first line token and first
// block pair (none without a definition).
[[nodiscard]] CommentTokens comment_tokens_for(LanguageId language, const UserLanguage* user_language = nullptr);

// A block comment found in the text: [start, end) from its open token to its close token.
struct BlockCommentSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const BlockCommentSpan&, const BlockCommentSpan&) = default;
};
// Every block comment, nested ones before those around them (the order their close tokens appear).
[[nodiscard]] std::vector<BlockCommentSpan> find_block_comments(std::string_view text, std::string_view open,
                                                                std::string_view close);

[[nodiscard]] EditResult plan_comment_command(const TextSource& text, const Selection& selection,
                                              CommentCommandKind kind, const CommentTokens& tokens);

}  // namespace quillmark
