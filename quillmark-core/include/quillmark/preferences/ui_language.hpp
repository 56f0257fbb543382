// The interface language of the settings record: one byte, numbered in this order, written in
// the settings document by its lower-case name. `system` follows the operating system's first
// preferred interface language.
#pragma once

#include <cstdint>

#include "quillmark/base/enum_names.hpp"

namespace quillmark {

enum class UiLanguage : std::uint8_t { system, english, french, german, spanish };

}  // namespace quillmark

QUILLMARK_ENUM_NAMES(UiLanguage, "system", "english", "french", "german", "spanish")
