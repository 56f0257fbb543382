// Which syntax-tree node kinds fold, per language. A node of such a kind that spans more than one
// line becomes a fold region; Plain text, Raku and User defined have no folding kinds. A body that
// indentation opens (Python's blocks, YAML's nested collections, Haskell's class and instance bodies)
// folds from its header's line.
#pragma once

#include <span>
#include <string_view>

#include "quillmark/languages/language.hpp"

namespace quillmark {

[[nodiscard]] bool is_fold_container_kind(LanguageId language, std::string_view kind);

// The folding node kinds of a language, in table order.
[[nodiscard]] std::span<const std::string_view> fold_container_kinds(LanguageId language);

}  // namespace quillmark
