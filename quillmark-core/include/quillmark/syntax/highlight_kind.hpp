// Style categories of the Style Configurator (the token groups that styles are set for).
#pragma once

#include <cstdint>

namespace quillmark {

// Style categories of the Style Configurator, values 0 to 9.
enum class SyntaxCategory : std::uint8_t {
    comments,
    keywords,
    strings,
    numbers,
    functions,
    types,
    constants,
    properties,
    operators,
    embedded,
};

}  // namespace quillmark
