// The formal name aliases of the Unicode Character Database, in the order of its NameAliases.txt
// (by code point). A generated table: scripts/name-aliases/generate.py writes name_aliases.cpp.
#pragma once

#include <span>
#include <string_view>

namespace quillmark {

struct NameAlias {
    char32_t code_point;
    std::string_view alias;
};

[[nodiscard]] std::span<const NameAlias> unicode_name_aliases();

}  // namespace quillmark
