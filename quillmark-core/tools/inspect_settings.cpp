// qm-inspect settings defaults: the default settings document, byte for byte.
// qm-inspect settings read FILE: the normalised document of FILE, or the settings error text
// (exit status 1).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "inspect.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_load.hpp"

namespace quillmark::inspect {

namespace {

// Prints either the default settings or a settings file after parsing, and both go through the
// same serialiser, so their output has the same form. Settings errors are printed on standard
// output with status 1, in place of the document; only the usage line goes to standard error, with
// status 2. The document is written by its length and without an added line break, which keeps the
// output byte for byte.
int print_document(const Settings& settings) {
    const auto text = settings_to_json(settings);
    if (!text) {
        std::printf("%s\n", text.error().c_str());
        return 1;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
}

int settings_command(std::span<const std::string> arguments) {
    if (arguments.size() == 1 && arguments[0] == "defaults") return print_document(default_settings());
    if (arguments.size() == 2 && arguments[0] == "read") {
        // Binary mode hands the parser the file's bytes without line end translation.
        std::ifstream file(arguments[1], std::ios::binary);
        if (!file) {
            const SettingsError error{SettingsError::Kind::io, std::strerror(errno)};
            std::printf("%s\n", settings_error_text(error).c_str());
            return 1;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        const auto settings = parse_settings_json(bytes.str());
        if (!settings) {
            std::printf("%s\n", settings_error_text(settings.error()).c_str());
            return 1;
        }
        return print_document(*settings);
    }
    std::fputs("usage: qm-inspect settings defaults | settings read FILE\n", stderr);
    return 2;
}

const bool registered = register_subcommand("settings", "defaults | read FILE", settings_command);

}  // namespace

}  // namespace quillmark::inspect
