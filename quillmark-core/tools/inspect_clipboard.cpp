// qm-inspect clipboard envelope FILE: the binary envelope of FILE's bytes on stdout (no newline).
// qm-inspect clipboard unenvelope FILE: FILE's text examined as a pasted envelope; the bytes on
// stdout, or the status text and a newline on stderr and exit 1 (an empty file is no text).
// qm-inspect clipboard rtf FILE, clipboard html FILE: FILE as a pasted RTF or HTML payload; the
// text on stdout with nothing added, or the status text on stderr and exit 1.
// qm-inspect clipboard fingerprint --keys K0,K1 FILE: "LENGTH HASH" (SipHash-1-3, 16 hex digits),
// or "none" for an empty or over-1-MiB file.
// qm-inspect clipboard history FILE: runs the Clipboard History operations of FILE (one a line:
// add STR, add-hinted STR, add-repeat CHAR COUNT, pause, resume STR, clear, remove ID; STR a JSON
// string), one result line each, then the entries newest first and "total BYTES".
// qm-inspect clipboard preview FILE: the row's preview line and statistics line.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "inspect.hpp"
#include "quillmark/clipboard/binary_envelope.hpp"
#include "quillmark/clipboard/clipboard_history.hpp"
#include "quillmark/clipboard/html_markup.hpp"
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
    // Read in blocks: payloads reach 8 MiB and more, and a character-wise read costs more than the
    // conversion.
    std::string bytes;
    std::error_code error;
    if (const auto size = std::filesystem::file_size(arguments[0], error); !error) bytes.reserve(size);
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<std::size_t>(in.gcount()));
    return bytes;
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

int run_html(std::span<const std::string> arguments) {
    const auto payload = read_whole_file(arguments, "html");
    if (!payload) return 2;
    const auto text = html_paste_text(*payload);
    if (!text) return print_failure(text.error());
    return print_bytes(*text);
}

std::optional<std::uint64_t> key_number(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || rest != text.data() + text.size()) return std::nullopt;
    return value;
}

int run_fingerprint(std::span<const std::string> arguments) {
    if (arguments.size() != 3 || arguments[0] != "--keys") {
        std::fprintf(stderr, "usage: qm-inspect clipboard fingerprint --keys K0,K1 FILE\n");
        return 2;
    }
    const std::string& keys = arguments[1];
    const std::size_t comma = keys.find(',');
    const auto k0 = key_number(std::string_view(keys).substr(0, comma));
    const auto k1 = comma == std::string::npos ? std::nullopt : key_number(std::string_view(keys).substr(comma + 1));
    if (!k0 || !k1) {
        std::fprintf(stderr, "qm-inspect clipboard fingerprint: keys must be two numbers, decimal or 0x-hex\n");
        return 2;
    }
    const auto text = read_whole_file(arguments.subspan(2), "fingerprint");
    if (!text) return 2;
    const auto print = ClipboardHistory(*k0, *k1).fingerprint(*text);
    if (!print) {
        std::puts("none");
        return 0;
    }
    std::printf("%zu %016llx\n", print->length, static_cast<unsigned long long>(print->hash));
    return 0;
}

std::string history_operation(ClipboardHistory& history, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::string rest;
    std::getline(in >> std::ws, rest);
    const auto json_text = [&] { return nlohmann::json::parse(rest).get<std::string>(); };
    if (word == "add") return history.add(json_text()) ? "added" : "not added";
    if (word == "add-hinted") return "not added";  // a password manager's clip is never stored
    if (word == "add-repeat") {
        std::istringstream parts(rest);
        std::string character;
        std::size_t count = 0;
        parts >> character >> count;
        std::string text;
        text.reserve(character.size() * count);
        for (std::size_t i = 0; i < count; ++i) text += character;
        return history.add(std::move(text)) ? "added" : "not added";
    }
    if (word == "pause") {
        history.pause();
        return std::string(clipboard_history_texts::paused);
    }
    if (word == "resume") {
        if (!history.paused()) return std::string(clipboard_history_texts::resumed);
        history.resume(json_text());
        return std::string(clipboard_history_texts::resumed);
    }
    if (word == "clear")
        return std::string(history.clear() ? clipboard_history_texts::cleared : clipboard_history_texts::empty);
    if (word == "remove") {
        return std::string(history.remove(std::stoull(rest)) ? clipboard_history_texts::removed
                                                             : clipboard_history_texts::gone);
    }
    return "unknown operation: " + word;
}

int run_history(std::span<const std::string> arguments) {
    const auto script = read_whole_file(arguments, "history");
    if (!script) return 2;
    ClipboardHistory history;
    std::istringstream lines(*script);
    try {
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            std::puts(history_operation(history, line).c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qm-inspect clipboard history: %s\n", error.what());
        return 2;
    }
    for (const auto& entry : history.entries()) {
        const std::string shown =
            entry.text.size() <= 64
                ? nlohmann::json(entry.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                : "-";
        std::printf("%llu\t%zu\t%s\n", static_cast<unsigned long long>(entry.id), entry.text.size(), shown.c_str());
    }
    std::printf("total %zu\n", history.total_bytes());
    return 0;
}

int run_preview(std::span<const std::string> arguments) {
    const auto text = read_whole_file(arguments, "preview");
    if (!text) return 2;
    std::printf("%s\n%s\n", clipboard_history_preview(*text).c_str(), clipboard_history_statistics(*text).c_str());
    return 0;
}

const bool registered_envelope = register_subcommand("clipboard envelope", "FILE", run_envelope);
const bool registered_unenvelope = register_subcommand("clipboard unenvelope", "FILE", run_unenvelope);
const bool registered_rtf = register_subcommand("clipboard rtf", "FILE", run_rtf);
const bool registered_html = register_subcommand("clipboard html", "FILE", run_html);
const bool registered_fingerprint = register_subcommand("clipboard fingerprint", "--keys K0,K1 FILE", run_fingerprint);
const bool registered_history = register_subcommand("clipboard history", "FILE", run_history);
const bool registered_preview = register_subcommand("clipboard preview", "FILE", run_preview);

}  // namespace

}  // namespace quillmark::inspect
