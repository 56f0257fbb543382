// The interface language as the program applies it: the system's preferred interface languages
// are asked on every call (nothing cached, so a change shows at the next translation), and a
// label is looked up in the translation table for the effective language.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/ui_language.hpp"

namespace quillmark::app {

// The user's preferred interface language names, most preferred first ("de-DE", "fr-CA"…).
[[nodiscard]] std::vector<std::string> preferred_ui_language_names();

// The language the labels show in for a `ui_language` setting.
[[nodiscard]] UiLanguage effective_language(UiLanguage setting);

// The label in the setting's language, or the label itself when it has no row.
[[nodiscard]] QString translate_label(UiLanguage setting, std::string_view english_label);

}  // namespace quillmark::app
