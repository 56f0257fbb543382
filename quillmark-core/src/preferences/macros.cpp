/*
 * Repairs a saved macro list in place: it is cut to size, names, shortcuts and steps are
 * normalized, then unusable and duplicate macros go, and shortcut clashes are settled last.
 */
#include "quillmark/preferences/macros.hpp"

#include <algorithm>
#include <set>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/preferences/saved_names.hpp"
#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

void normalize_macro_steps(std::vector<MacroStep>& steps) {
    // Cutting comes before filtering, so blank key steps within the limit use up room and later
    // steps do not move in.
    if (steps.size() > max_macro_steps) steps.resize(max_macro_steps);
    std::erase_if(steps, [](const MacroStep& step) {
        const auto* key = std::get_if<MacroKeyStep>(&step);
        return key != nullptr && trim_unicode(key->value).empty();
    });
}

void normalize_saved_macros(std::vector<NamedMacro>& macros) {
    if (macros.size() > max_saved_macros) macros.resize(max_saved_macros);
    for (NamedMacro& macro : macros) {
        macro.name = std::string(cut_to_scalars(trim_unicode(macro.name), 128));
        const auto chord = parse_shortcut(trim_unicode(macro.shortcut));
        macro.shortcut = chord ? shortcut_to_string(*chord) : std::string();
        normalize_macro_steps(macro.steps);
    }
    // Must follow the loop, which can leave a name or step list empty, and precede the name check
    // so that dropped macros claim no name.
    std::erase_if(macros, [](const NamedMacro& macro) { return macro.name.empty() || macro.steps.empty(); });
    std::set<std::string> names;
    std::erase_if(macros, [&](const NamedMacro& macro) { return !names.insert(fold_saved_name(macro.name)).second; });
    // Compared by the keys they fire on, so "Primary+M" and "Ctrl+M" count as one chord.
    std::set<std::string> shortcuts;
    for (NamedMacro& macro : macros) {
        if (macro.shortcut.empty()) continue;
        // value() depends on text written by shortcut_to_string parsing again. The earlier macro
        // keeps a shared chord.
        if (!shortcuts.insert(shortcut_to_windows_text(parse_shortcut(macro.shortcut).value())).second)
            macro.shortcut.clear();
    }
}

}  // namespace quillmark
