// qm-inspect decode FILE [--encoding NAME]: how a file opens (encoding, line ending, detection
// report, text length) or the exact error. qm-inspect encode --encoding NAME --eol EOL IN OUT:
// writes IN's text (UTF-8) to OUT as a save would; OUT stays untouched on error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "inspect.hpp"
#include "quillmark/base/read_at_most.hpp"
#include "quillmark/files/save_encoding.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark::inspect {

namespace {

// Reads the whole file through a descriptor. A failed open and a failed read both give nullopt, so
// the callers print one "cannot read" message for either.
std::optional<std::string> read_bytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    const std::size_t size = ::fstat(fd, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    // The largest size_t as limit means no length is refused here. The descriptor is closed before
    // the result is tested, so a failed read does not leak it.
    auto bytes = read_at_most(fd, std::numeric_limits<std::size_t>::max(), size);
    ::close(fd);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Exit status 2 means a bad command line, 1 a file that cannot be read or decoded, 0 a printed
// report. A chosen encoding and detection both fill the same result, so the report below serves
// both.
int decode(std::span<const std::string> arguments) {
    std::optional<std::string> path;
    std::optional<TextEncoding> chosen;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The bound test keeps ++i inside the arguments. After it, arguments[i] is the value,
        // which is what the error message prints.
        if (arguments[i] == "--encoding" && i + 1 < arguments.size()) {
            chosen = parse_text_encoding(arguments[++i]);
            if (!chosen) {
                std::fprintf(stderr, "unknown encoding: %s\n", arguments[i].c_str());
                return 2;
            }
        } else if (!path) {
            path = arguments[i];
        } else {
            std::fprintf(stderr, "usage: qm-inspect decode FILE [--encoding NAME]\n");
            return 2;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: qm-inspect decode FILE [--encoding NAME]\n");
        return 2;
    }
    auto bytes = read_bytes(*path);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", path->c_str());
        return 1;
    }
    // Starts out holding an empty DecodedText; both branches below overwrite it.
    std::expected<DecodedText, DocumentError> decoded;
    if (chosen) {
        auto text = decode_with_encoding(*bytes, *chosen);
        if (text) {
            DecodedText result;
            // Line breaks are normalised in the decoded string before the next line moves it away.
            result.line_ending = normalize_line_breaks_in_place(*text);
            result.text = std::move(*text);
            result.encoding = *chosen;
            // The sample comes from the raw file bytes, not the decoded text, so they must still
            // be intact here. substr shortens it for a smaller file.
            const std::string_view sample = std::string_view(*bytes).substr(0, detection_sample_bytes);
            std::uint64_t non_ascii = 0;
            // Counts bytes from 0x80 up, not characters: "é" stored as C3 A9 adds 2. Masking works
            // whether char is signed or not.
            for (const char c : sample) non_ascii += (c & 0x80) != 0;
            result.report = explicit_selection_report(sample.size(), non_ascii);
            decoded = std::move(result);
        } else {
            decoded = std::unexpected(text.error());
        }
    } else {
        // Gives the bytes away, which is possible because nothing below reads them again.
        decoded = decode_owned_bytes_detecting_encoding(std::move(*bytes));
    }
    // A decoding error goes to standard output as the command's result, while usage and read
    // errors go to standard error.
    if (!decoded) {
        std::printf("error: %s\n", decoded.error().message().c_str());
        return 1;
    }
    std::printf("encoding: %s (%s)\n", std::string(encoding_serialized_name(decoded->encoding)).c_str(),
                std::string(encoding_display_name(decoded->encoding)).c_str());
    std::printf("line ending: %s\n", std::string(line_ending_serialized_name(decoded->line_ending)).c_str());
    std::printf("detection: %s\n", describe_detection_report(decoded->report).c_str());
    std::printf("text bytes: %zu\n", decoded->text.size());
    return 0;
}

// Options and paths may come in any order; the first path is IN, the second OUT.
int encode(std::span<const std::string> arguments) {
    std::optional<TextEncoding> encoding;
    std::optional<LineEnding> line_ending;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--encoding" && i + 1 < arguments.size()) {
            // An unknown name leaves this empty, so the check after the loop answers with the
            // usage line.
            encoding = parse_text_encoding(arguments[++i]);
        } else if (arguments[i] == "--eol" && i + 1 < arguments.size()) {
            const std::string& eol = arguments[++i];
            // "crlf" is mapped here and other words go to parse_line_ending. Wrapping the value in
            // optional gives both arms one type.
            line_ending = eol == "crlf" ? std::optional(LineEnding::cr_lf) : parse_line_ending(eol);
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (!encoding || !line_ending || paths.size() != 2) {
        std::fprintf(stderr, "usage: qm-inspect encode --encoding NAME --eol lf|crlf|cr IN OUT\n");
        return 2;
    }
    const auto text = read_bytes(paths[0]);
    if (!text) {
        std::fprintf(stderr, "cannot read %s\n", paths[0].c_str());
        return 1;
    }
    // IN is already wholly in memory when OUT is written.
    const auto written = encode_text_for_save(paths[1], *text, *encoding, *line_ending);
    if (!written) {
        std::printf("error: %s\n", written.error().message().c_str());
        return 1;
    }
    std::printf("saved as %s\n", std::string(encoding_display_name(*encoding)).c_str());
    return 0;
}

// The constants exist so that their initialisers run the registration at start-up.
const bool registered_decode = register_subcommand("decode", "decode FILE [--encoding NAME]", decode);
const bool registered_encode = register_subcommand("encode", "encode --encoding NAME --eol lf|crlf|cr IN OUT", encode);

}  // namespace

}  // namespace quillmark::inspect
