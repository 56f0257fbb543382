// Which syntax-tree node kinds fold, per language. A node of such a kind that spans more than one
// line becomes a fold region; Plain text, Raku and User defined have no folding kinds.
#pragma once

#include <string_view>

#include "quillmark/syntax/language.hpp"

namespace quillmark {

[[nodiscard]] bool is_fold_container_kind(LanguageId language, std::string_view kind);

}  // namespace quillmark
