// qm-inspect sftp path ROOT NAME: {"path":FULL} or {"error":TEXT}, ROOT normalised as a connection
// normalises it.
// qm-inspect sftp profile PROFILE: {"ok":true} or {"error":TEXT} for the profile in FILE (one
// profile in the settings file's form).
// qm-inspect sftp open PROFILE NAME [--secret-file F] [--out FILE] [--io-timeout S] [--deadline S]:
// {"ok":true,"encoding":…,"line_ending":…,"size":N,"mtime":N|null,"text_bytes":N} or
// {"error":TEXT}; --out writes the decoded text (LF line breaks).
// qm-inspect sftp save PROFILE NAME --text FILE --encoding E --eol EOL --size N --mtime N|none
// [--secret-file F] [--io-timeout S] [--deadline S]: {"ok":true,"size":N,"mtime":N|null} or
// {"error":TEXT}; FILE holds LF text, E and EOL the document's encoding and line ending, N the
// stamp the document holds.
// Secrets come only from --secret-file (one trailing line break is not part of the secret).
// An {"error":…} answer exits with status 1, a usage or input error with status 2.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "inspect.hpp"
#include "quillmark/remote/sftp_transfer.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark::inspect {

namespace {

using Json = nlohmann::ordered_json;

// status becomes the return value, so a caller can print its answer and set the exit status in one
// statement.
int print(const Json& value, int status = 0) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    return status;
}

int print_error(const RemoteFileError& error) { return print(Json{{"error", sftp_error_text(error)}}, 1); }

int usage(const char* text) {
    std::fprintf(stderr, "usage: qm-inspect sftp %s\n", text);
    return 2;
}

// Reports the failure itself, so a caller that gets no value only has to return 2. read_profile,
// read_secret and read_limits follow the same rule.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qm-inspect sftp: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Arguments = OptionArguments;

std::optional<Arguments> parse(std::span<const std::string> arguments, std::initializer_list<std::string_view> known) {
    auto parsed = parse_option_arguments(arguments, known);
    if (!parsed) {
        std::fprintf(stderr, "qm-inspect sftp: %s\n", parsed.error().c_str());
        return std::nullopt;
    }
    return std::move(*parsed);
}

std::optional<SftpProfile> read_profile(const std::string& path) {
    const auto text = read_file(path);
    if (!text) return std::nullopt;
    auto profile = sftp_profile_from_json(*text);
    if (!profile) {
        std::fprintf(stderr, "qm-inspect sftp: %s: %s\n", path.c_str(), profile.error().c_str());
        return std::nullopt;
    }
    return std::move(*profile);
}

// Without the option the result is an empty SecretText, which counts as success; nullopt means
// that the file could not be read. Callers rely on this difference to stop only for a failed read.
std::optional<SecretText> read_secret(const Arguments& arguments) {
    const auto found = arguments.options.find("secret-file");
    if (found == arguments.options.end()) return SecretText();
    auto bytes = read_file(found->second);
    if (!bytes) return std::nullopt;
    std::string_view text = *bytes;
    // The LF is removed before the CR, so pw followed by CR LF gives pw. With two LFs at the end,
    // the first stays in the secret.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    // text is a view into bytes, so the secret has to be built before the wipe; afterwards the
    // view would show the wiped characters.
    SecretText secret(text);
    wipe_text(*bytes);
    return secret;
}

std::optional<SftpTransferLimits> read_limits(const Arguments& arguments) {
    SftpTransferLimits limits;
    // Pairs each option name with the member it sets, so both go through the same checks. An
    // option left out keeps the default of SftpTransferLimits.
    for (const auto& [name, field] : {std::pair{"io-timeout", &SftpTransferLimits::io_timeout},
                                      std::pair{"deadline", &SftpTransferLimits::deadline}}) {
        const auto found = arguments.options.find(name);
        if (found == arguments.options.end()) continue;
        const auto seconds = parse_number<double>(found->second);
        if (!seconds || *seconds <= 0) {
            std::fprintf(stderr, "qm-inspect sftp: --%s wants seconds\n", name);
            return std::nullopt;
        }
        // Seconds may be fractional: 1.5 becomes 1500 milliseconds, and what is left below a
        // millisecond is cut off.
        limits.*field = std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000));
    }
    return limits;
}

// The test is on presence and not on the value, so a known time of 0 prints as 0 and only an
// absent one as null.
Json mtime_value(const RemoteFileStamp& stamp) { return stamp.modified ? Json(*stamp.modified) : Json(nullptr); }

int run_path(std::span<const std::string> arguments) {
    if (arguments.size() != 2) return usage("path ROOT NAME");
    const auto path = join_remote_path(normalize_sftp_root(arguments[0]), arguments[1]);
    if (!path) return print_error(path.error());
    return print(Json{{"path", *path}});
}

int run_profile(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return usage("profile PROFILE");
    const auto profile = read_profile(arguments[0]);
    // A profile that cannot be read or parsed is an input error with status 2. One that parses but
    // fails check_sftp_profile, which returns a value when it finds something invalid, is an
    // answer with status 1.
    if (!profile) return 2;
    if (const auto invalid = check_sftp_profile(*profile)) return print_error(*invalid);
    return print(Json{{"ok", true}});
}

constexpr const char* open_usage = "open PROFILE NAME [--secret-file F] [--out FILE] [--io-timeout S] [--deadline S]";

int run_open(std::span<const std::string> arguments) {
    const auto parsed = parse(arguments, {"secret-file", "out", "io-timeout", "deadline"});
    if (!parsed || parsed->positional.size() != 2) return usage(open_usage);
    // The three reads run before their results are tested together, so one call can report several
    // bad inputs. The remote read starts only once they have succeeded.
    const auto profile = read_profile(parsed->positional[0]);
    auto secret = read_secret(*parsed);
    const auto limits = read_limits(*parsed);
    if (!profile || !secret || !limits) return 2;
    const auto content = read_remote_file(*profile, *secret, parsed->positional[1], *limits);
    if (!content) return print_error(content.error());
    if (const auto out = parsed->options.find("out"); out != parsed->options.end()) {
        std::ofstream file(out->second, std::ios::binary | std::ios::trunc);
        file.write(content->text.text.data(), static_cast<std::streamsize>(content->text.text.size()));
        // Catches a file that could not be opened as well: the stream stays failed, the write does
        // nothing and this test sees it. The flush brings out write errors that buffering would
        // hide until later.
        if (!file.flush()) {
            std::fprintf(stderr, "qm-inspect sftp: cannot write %s\n", out->second.c_str());
            return 2;
        }
    }
    return print(Json{{"ok", true},
                      {"encoding", encoding_serialized_name(content->text.encoding)},
                      {"line_ending", line_ending_serialized_name(content->text.line_ending)},
                      {"size", content->stamp.size},
                      {"mtime", mtime_value(content->stamp)},
                      {"text_bytes", content->text.text.size()}});
}

constexpr const char* save_usage =
    "save PROFILE NAME --text FILE --encoding E --eol EOL --size N --mtime N|none [--secret-file F] "
    "[--io-timeout S] [--deadline S]";

int run_save(std::span<const std::string> arguments) {
    const auto parsed =
        parse(arguments, {"secret-file", "text", "encoding", "eol", "size", "mtime", "io-timeout", "deadline"});
    if (!parsed || parsed->positional.size() != 2) return usage(save_usage);
    // Naming these options in parse only allows them; this loop makes them mandatory. The at()
    // calls below depend on it, because at() throws for a missing key.
    for (const char* required : {"text", "encoding", "eol", "size", "mtime"}) {
        if (!parsed->options.contains(required)) return usage(save_usage);
    }
    const auto encoding = parse_text_encoding(parsed->options.at("encoding"));
    const auto line_ending = parse_line_ending(parsed->options.at("eol"));
    RemoteFileStamp expected;
    const auto size = parse_number<std::uint64_t>(parsed->options.at("size"));
    const std::string& mtime = parsed->options.at("mtime");
    if (mtime != "none") expected.modified = parse_number<std::uint64_t>(mtime);
    // modified is empty both for none and for a number that does not parse, so mtime is compared
    // again here: none passes, abc is refused.
    if (!encoding || !line_ending || !size || (mtime != "none" && !expected.modified)) return usage(save_usage);
    expected.size = *size;
    const auto profile = read_profile(parsed->positional[0]);
    auto secret = read_secret(*parsed);
    const auto limits = read_limits(*parsed);
    const auto text = read_file(parsed->options.at("text"));
    if (!profile || !secret || !limits || !text) return 2;
    // The encoding and line ending are applied before the transfer, so write_remote_file is given
    // the encoded bytes, not the LF text.
    const std::string bytes = encode_remote_text(*text, *encoding, *line_ending);
    const auto stamp = write_remote_file(*profile, *secret, parsed->positional[1], bytes, expected, *limits);
    if (!stamp) return print_error(stamp.error());
    return print(Json{{"ok", true}, {"size", stamp->size}, {"mtime", mtime_value(*stamp)}});
}

const bool registered_path = register_subcommand("sftp path", "ROOT NAME", run_path);
const bool registered_profile = register_subcommand("sftp profile", "PROFILE", run_profile);
// open_usage and save_usage begin with the subcommand's word, and + 5 skips open or save with its
// space, so the help starts at PROFILE NAME. A word of another length would need another offset.
const bool registered_open = register_subcommand("sftp open", open_usage + 5, run_open);
const bool registered_save = register_subcommand("sftp save", save_usage + 5, run_save);

}  // namespace

}  // namespace quillmark::inspect
