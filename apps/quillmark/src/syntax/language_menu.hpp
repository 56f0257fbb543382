// The Language menu of the menu bar, rebuilt each time it opens: "None (Normal Text)" and the
// built-in languages, as one long list or grouped under their initial letter, leaving out the
// disabled ones; the active document's language is marked. Window thread only.
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "commands/menu_items.hpp"
#include "quillmark/languages/language.hpp"

class QMenu;

namespace quillmark::app {

class AppState;

struct LanguageLetterGroup {
    std::string_view letter;
    std::span<const LanguageId> languages;
};

// The built-in languages in the long list's order (neither Plain text nor User defined).
[[nodiscard]] std::span<const LanguageId> language_menu_order();
// The 22 letter groups of the compact menu, in order.
[[nodiscard]] std::span<const LanguageLetterGroup> language_letter_groups();

void build_language_menu(QMenu& menu, MenuCommands table);

// Rebuilds the menu every time it is about to show.
void install_language_menu(QMenu& menu, AppState& state);

}  // namespace quillmark::app
