// qm-inspect texts tab-tooltip --title T (--path P | --remote R | --untitled [--created SECONDS] | --gone):
//   the tab tooltip of a document with that title, in the time zone of TZ.
// qm-inspect texts peek FILE: the tab peek body of FILE's text, decoded as on open.
// qm-inspect texts io-error N: the text of operating-system error number N.
// qm-inspect texts toolbar-tooltips: the toolbar's tooltips in build order, one a line.
// Each prints the text and "\n".
#include <cstdio>
#include <string>

#include "inspect.hpp"
#include "quillmark/base/io_error.hpp"
#include "quillmark/documents/popup_texts.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/ui/toolbar_tooltips.hpp"

namespace quillmark::inspect {

namespace {

constexpr const char* usage =
    "usage: qm-inspect texts tab-tooltip --title T (--path P | --remote R | --untitled [--created SECONDS] | "
    "--gone)\n"
    "       qm-inspect texts peek FILE\n"
    "       qm-inspect texts io-error N\n"
    "       qm-inspect texts toolbar-tooltips\n";

int fail(const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    return 2;
}

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int tab_tooltip(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"title", "path", "remote", "created"}, {"untitled", "gone"});
    if (!parsed) return fail(parsed.error());
    const OptionArguments& options = *parsed;
    const int kinds = int(options.options.contains("path")) + int(options.options.contains("remote")) +
                      int(options.flags.contains("untitled")) + int(options.flags.contains("gone"));
    if (!options.options.contains("title") || kinds != 1 || !options.positional.empty() ||
        (options.options.contains("created") && !options.flags.contains("untitled"))) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (options.flags.contains("gone")) {
        print(document_tab_tooltip_text({}, 1, FirstLineNames::off));
        return 0;
    }
    TabTooltipSubject subject{options.options.at("title"), {}, {}, {}};
    if (const auto path = options.options.find("path"); path != options.options.end()) subject.path = path->second;
    if (const auto remote = options.options.find("remote"); remote != options.options.end()) {
        subject.remote_path = remote->second;
    }
    if (const auto created = options.options.find("created"); created != options.options.end()) {
        subject.created_at_unix_seconds = parse_number<std::int64_t>(created->second);
        if (!subject.created_at_unix_seconds) return fail("bad --created " + created->second);
    }
    print(tab_tooltip_text(subject));
    return 0;
}

int texts(std::span<const std::string> arguments) {
    if (arguments.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string& what = arguments[0];
    const auto rest = arguments.subspan(1);
    if (what == "tab-tooltip") return tab_tooltip(rest);
    if (what == "peek" && rest.size() == 1) {
        auto loaded = read_and_decode_file(rest[0], 255);
        if (!loaded) return fail(rest[0] + ": " + loaded.error().message());
        print(tab_peek_body(take_loaded_rope(*loaded)));
        return 0;
    }
    if (what == "io-error" && rest.size() == 1) {
        const auto number = parse_number<int>(rest[0]);
        if (!number) return fail("bad error number " + rest[0]);
        print(io_error_text(*number));
        return 0;
    }
    if (what == "toolbar-tooltips" && rest.empty()) {
        for (const std::string& text : toolbar_tooltip_texts()) print(text);
        return 0;
    }
    std::fputs(usage, stderr);
    return 2;
}

const bool texts_registered =
    register_subcommand("texts",
                        "tab-tooltip --title T (--path P|--remote R|--untitled [--created S]|--gone) | "
                        "peek FILE | io-error N | toolbar-tooltips",
                        texts);

}  // namespace

}  // namespace quillmark::inspect
