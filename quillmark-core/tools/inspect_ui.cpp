// qm-inspect ui-palette light|dark: the interface palette and the menu bar colours as JSON.
// qm-inspect translate-label system|english|french|german|spanish LABEL [PREFERRED...]: the
// label as the interface shows it, with PREFERRED as the system's preferred language names.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/translations.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark::inspect {

namespace {

// Registers two subcommands that show the interface's colours and its translated labels on
// standard output. The palette handler builds one palette for the requested theme, derives the
// menu bar colours from that same palette and prints both as a single indented JSON object. The
// label handler turns a language word into an enum value, resolves it against the preferred names
// and then looks the label up. Bad arguments end in a message on standard error and exit code 2.
int ui_palette(std::span<const std::string> arguments) {
    if (arguments.size() != 1 || (arguments[0] != "light" && arguments[0] != "dark")) {
        std::fputs("usage: qm-inspect ui-palette light|dark\n", stderr);
        return 2;
    }
    const UiPalette p = make_ui_palette(arguments[0] == "dark" ? Theme::dark : Theme::light);
    nlohmann::ordered_json json;
    // ordered_json keeps insertion order, so the order of these rows is the order of the members
    // in the output.
    const std::pair<const char*, Rgba> slots[] = {
        {"text", p.text},     {"window", p.window},       {"surface", p.surface},       {"surface_alt", p.surface_alt},
        {"sunken", p.sunken}, {"hover", p.hover},         {"window_alt", p.window_alt}, {"field", p.field},
        {"stripe", p.stripe}, {"highlight", p.highlight}, {"accent", p.accent},         {"on_accent", p.on_accent}};
    for (const auto& [name, colour] : slots) json["palette"][name] = describe_colour(colour);
    const TranslucentColors t = derive_translucent_colors(p);
    const std::pair<const char*, Rgba> menu[] = {{"text", t.text},
                                                 {"surface", t.surface},
                                                 {"divider", t.divider},
                                                 {"hover_fill", t.hover_fill},
                                                 {"pressed_fill", t.pressed_fill},
                                                 {"hover_border", t.hover_border}};
    for (const auto& [name, colour] : menu) json["menu_bar"][name] = describe_colour(colour);
    std::puts(json.dump(2).c_str());
    return 0;
}

int translate(std::span<const std::string> arguments) {
    // The position in this table is cast to UiLanguage below, so the words must stay in the enum's
    // order: "german" is at index 3 and becomes the enum value 3.
    constexpr const char* names[] = {"system", "english", "french", "german", "spanish"};
    if (arguments.size() < 2) {
        std::fputs("usage: qm-inspect translate-label LANGUAGE LABEL [PREFERRED...]\n", stderr);
        return 2;
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (arguments[0] != names[i]) continue;
        // The size check above guarantees two words, so begin() + 2 is at most end(); with just
        // LANGUAGE and LABEL the preferred list is empty.
        const std::vector<std::string> preferred(arguments.begin() + 2, arguments.end());
        const UiLanguage effective = effective_ui_language(static_cast<UiLanguage>(i), preferred);
        std::puts(std::string(translate_label(arguments[1], effective)).c_str());
        return 0;
    }
    std::fputs("unknown language\n", stderr);
    return 2;
}

const bool palette_registered = register_subcommand("ui-palette", "light|dark", ui_palette);
const bool translate_registered = register_subcommand("translate-label", "LANGUAGE LABEL [PREFERRED...]", translate);

}  // namespace

}  // namespace quillmark::inspect
