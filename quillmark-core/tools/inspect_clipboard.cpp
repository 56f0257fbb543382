// qm-inspect clipboard envelope FILE: the binary envelope of FILE's bytes on stdout (no newline).
// qm-inspect clipboard unenvelope FILE: FILE's text examined as a pasted envelope; the bytes on
// stdout, or the status text and a newline on stderr and exit 1 (an empty file is no text).
// qm-inspect clipboard rtf FILE: FILE as a pasted RTF payload; the text on stdout with nothing
// added, or the status text on stderr and exit 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "inspect.hpp"
#include "quillmark/clipboard/binary_envelope.hpp"
#include "quillmark/clipboard/rtf_text.hpp"

namespace quillmark::inspect {

namespace {

std::optional<std::string> read_whole_file(std::span<const std::string> arguments, const char* name) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: qm-inspect clipboard %s FILE\n", name);
        return std::nullopt;
    }
    std::ifstream in(arguments[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qm-inspect clipboard %s: cannot read %s\n", name, arguments[0].c_str());
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int print_bytes(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

int print_failure(ClipboardErrorKind kind) {
    const std::string_view text = clipboard_error_kind_text(kind);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return 1;
}

int run_envelope(std::span<const std::string> arguments) {
    const auto bytes = read_whole_file(arguments, "envelope");
    if (!bytes) return 2;
    return print_bytes(encode_binary_envelope(*bytes));
}

int run_unenvelope(std::span<const std::string> arguments) {
    const auto text = read_whole_file(arguments, "unenvelope");
    if (!text) return 2;
    if (text->empty()) return print_failure(ClipboardErrorKind::format_missing);
    const auto bytes = decode_binary_envelope(*text);
    if (!bytes) return print_failure(bytes.error());
    if (const auto refused = check_pasted_binary_bytes(*bytes)) return print_failure(*refused);
    return print_bytes(*bytes);
}

int run_rtf(std::span<const std::string> arguments) {
    const auto payload = read_whole_file(arguments, "rtf");
    if (!payload) return 2;
    const auto text = rtf_paste_text(*payload);
    if (!text) return print_failure(text.error());
    return print_bytes(*text);
}

const bool registered_envelope = register_subcommand("clipboard envelope", "FILE", run_envelope);
const bool registered_unenvelope = register_subcommand("clipboard unenvelope", "FILE", run_unenvelope);
const bool registered_rtf = register_subcommand("clipboard rtf", "FILE", run_rtf);

}  // namespace

}  // namespace quillmark::inspect
