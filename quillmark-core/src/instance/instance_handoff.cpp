/*
 * Defines what two launches with the same settings file must agree on before they talk: a private
 * token kept beside the settings, a number worked out from the settings path, and the JSON lines
 * and keyed hashes of the handshake. The token is the key for instance_message_mac, and fresh
 * nonces go into the message it hashes. Both sides must build identical bytes, so the JSON keys,
 * the order in the hashed message and the steps of instance_port form one protocol: changing one
 * of them splits launches of the changed program from those of the unchanged one.
 */
#include "quillmark/instance/instance_handoff.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <system_error>

#include "quillmark/base/hash.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/clipboard/clipboard_history.hpp"
#include "quillmark/json/json_forms.hpp"

namespace quillmark::json {

template <>
struct RecordFields<InstanceHello> {
    static constexpr std::string_view name = "InstanceHello";
    static constexpr auto fields = std::make_tuple(field("nonce", &InstanceHello::nonce).make_required());
};
template <>
struct RecordFields<InstanceProof> {
    static constexpr std::string_view name = "InstanceProof";
    static constexpr auto fields = std::make_tuple(field("nonce", &InstanceProof::nonce).make_required(),
                                                   field("proof", &InstanceProof::proof).make_required());
};
template <>
struct RecordFields<InstanceRequest> {
    static constexpr std::string_view name = "InstanceRequest";
    static constexpr auto fields =
        std::make_tuple(field("arguments", &InstanceRequest::arguments).make_required(),
                        field("authentication", &InstanceRequest::authentication).make_required());
};
template <>
struct RecordFields<InstanceAccepted> {
    static constexpr std::string_view name = "InstanceAccepted";
    static constexpr auto fields = std::make_tuple(field("accepted", &InstanceAccepted::accepted).make_required());
};

}  // namespace quillmark::json

namespace quillmark {

namespace {

constexpr std::size_t token_length = 64;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The token file's text when it is a regular file of at most 65 bytes, opened without
// following a link and without waiting on a FIFO.
std::optional<std::string> read_token_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Reading stops at 65 bytes, one more than a token, so an overlong file shows itself by
        // its length. A token followed by a line feed gives 65 bytes, and is_valid_instance_token
        // then refuses it.
        std::array<char, token_length + 2> buffer{};
        std::size_t held = 0;
        while (held < token_length + 1) {
            const ssize_t got = ::read(fd, buffer.data() + held, token_length + 1 - held);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // Reading alone can't reach 66, so that value marks a read error and fails the
                // length test below.
                held = buffer.size();
                break;
            }
            if (got == 0) break;
            held += static_cast<std::size_t>(got);
        }
        if (held <= token_length + 1) text = std::string(buffer.data(), held);
    }
    ::close(fd);
    return text;
}

std::optional<std::string> valid_token_in(const std::filesystem::path& path) {
    auto text = read_token_file(path);
    if (!text || !is_valid_instance_token(*text)) return std::nullopt;
    return text;
}

enum class CreateResult { created, exists, failed };

CreateResult create_token_file(const std::filesystem::path& path, std::string_view token) {
    // O_EXCL lets only one of several launches create the file; the others get EEXIST and read the
    // winner's token instead.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
    std::size_t written = 0;
    bool ok = true;
    while (written < token.size()) {
        const ssize_t put = ::write(fd, token.data() + written, token.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok ? CreateResult::created : CreateResult::failed;
}

std::optional<std::string> random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1) {
        return std::nullopt;
    }
    return hex_lower(raw);
}

// Fixed little-endian order keeps the hashed bytes the same on any machine: 1 becomes the byte 01
// followed by seven zero bytes.
void append_le(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The length goes first so that the parts can't run together: server ab with share c differs from
// server a with share bc.
void append_sized(std::string& out, std::string_view bytes) {
    append_le(out, bytes.size());
    out.append(bytes);
}

bool is_separator(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

// Up to the first separator.
std::string_view next_component(std::string_view text, bool verbatim) {
    std::size_t end = 0;
    while (end < text.size() && !is_separator(text[end], verbatim)) ++end;
    return text.substr(0, end);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct PathPrefix {
    std::size_t length = 0;
    bool verbatim = false;
};

// A Windows prefix of the path fed to `out` (kind, then its parts); its length and form.
std::optional<PathPrefix> feed_prefix(std::string& out, std::string_view path) {
    // The lead is the number of bytes before rest. For \\server\share\x it is 2, and the length
    // becomes 2 + 6 + 1 + 5 = 14, leaving \x for the caller. A plain network path with an empty
    // server or share is no prefix, and that is decided before anything is appended to the stream.
    const auto two_components = [&](std::string_view rest, bool verbatim, std::uint64_t kind,
                                    std::size_t lead) -> std::optional<PathPrefix> {
        const std::string_view server = next_component(rest, verbatim);
        std::string_view share;
        if (server.size() < rest.size()) share = next_component(rest.substr(server.size() + 1), verbatim);
        if (!verbatim && (server.empty() || share.empty())) return std::nullopt;
        append_le(out, kind);
        append_sized(out, server);
        append_sized(out, share);
        return PathPrefix{lead + server.size() + (share.empty() ? 0 : 1 + share.size()), verbatim};
    };
    if (path.starts_with("\\\\")) {
        const std::string_view rest = path.substr(2);
        if (rest.starts_with("?\\")) {
            const std::string_view verbatim = rest.substr(2);
            if (verbatim.starts_with("UNC\\")) return two_components(verbatim.substr(4), true, 1, 8);
            if (verbatim.size() >= 2 && is_ascii_letter(verbatim[0]) && verbatim[1] == ':') {
                append_le(out, 2);
                out.push_back(upper(verbatim[0]));
                return PathPrefix{6, true};
            }
            const std::string_view name = next_component(verbatim, true);
            append_le(out, 0);
            append_sized(out, name);
            return PathPrefix{4 + name.size(), true};
        }
        if (rest.starts_with(".\\")) {
            const std::string_view name = next_component(rest.substr(2), false);
            append_le(out, 3);
            append_sized(out, name);
            return PathPrefix{4 + name.size(), false};
        }
        return two_components(rest, false, 4, 2);
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        append_le(out, 5);
        out.push_back(upper(path[0]));
        return PathPrefix{2, false};
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path instance_token_path(const std::filesystem::path& settings_path) {
    std::string name = settings_path.filename().string();
    // A path without a usable file name falls back to a fixed one; otherwise notes.json gives
    // notes.json.instance-token in the same folder.
    if (name.empty() || !is_valid_utf8(name)) name = "settings.json";
    return settings_path.parent_path() / (name + ".instance-token");
}

bool is_valid_instance_token(std::string_view text) {
    if (text.size() != token_length) return false;
    for (const char c : text) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

std::optional<std::string> read_instance_token(const std::filesystem::path& settings_path) {
    return valid_token_in(instance_token_path(settings_path));
}

// Tries the existing file first and makes a new token only when that gives none. Nothing is
// overwritten: an invalid file stays, and the launch then gets no token.
std::optional<std::string> load_or_create_instance_token(const std::filesystem::path& settings_path) {
    const std::filesystem::path path = instance_token_path(settings_path);
    if (auto token = valid_token_in(path)) return token;
    if (path.has_parent_path() && !create_private_folders(path.parent_path())) return std::nullopt;
    const auto fresh = random_hex(token_length / 2);
    if (!fresh) return std::nullopt;
    switch (create_token_file(path, *fresh)) {
        case CreateResult::created:
            return fresh;
        case CreateResult::exists:
            // Another launch made it at the same moment, or an invalid file is in the way.
            return valid_token_in(path);
        case CreateResult::failed:
            break;
    }
    return std::nullopt;
}

// Hashes a label, the path's prefix, its components without separators and a word built from their
// lengths. Launches reach the same number when their settings paths differ only in doubled or
// trailing separators or in a "." between them; nothing is looked up on disk, so links and ".."
// are not resolved.
std::uint16_t instance_port(std::string_view settings_path) {
    std::string stream = "quillmark-instance-v1";
    stream.push_back(static_cast<char>(0xFF));
    const std::optional<PathPrefix> prefix = feed_prefix(stream, settings_path);
    const bool verbatim = prefix && prefix->verbatim;
    const std::string_view rest = settings_path.substr(prefix ? prefix->length : 0);
    std::uint64_t word = 0;
    std::size_t start = 0;
    const auto feed = [&](std::size_t end) {
        // Empty runs add nothing: /a//b/ feeds a and b just as /a/b does. In /a/./b the skipped
        // dot leaves start equal to the next separator, which lands here too.
        if (end <= start) return;
        stream.append(rest.substr(start, end - start));
        // The separators are not in the stream, so the lengths keep a/bc and ab/c apart: both
        // append abc, but the word takes in 1 then 2 for the first and 2 then 1 for the second.
        word = std::rotr(word + (end - start), 2);
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (!is_separator(rest[i], verbatim)) continue;
        feed(i);
        start = i + 1;
        // A "." right after a separator names the same folder.
        if (!verbatim && start < rest.size() && rest[start] == '.' &&
            (start + 1 == rest.size() || is_separator(rest[start + 1], false))) {
            ++start;
        }
    }
    feed(rest.size());
    append_le(stream, word);
    // The remainder is 0 to 29999, so the result is 20000 to 49999 and fits 16 bits.
    return static_cast<std::uint16_t>(20000 + siphash_1_3(stream, 0, 0) % 30000);
}

// Hashes nonce, zero byte, role, zero byte and the arguments as a JSON array, with the token as
// key. The array keeps argument borders, so the one argument "a b" differs from the two arguments
// "a" and "b". The role keeps a server's proof from serving as a client's authentication.
std::string instance_message_mac(std::string_view token, std::string_view nonce, std::string_view role,
                                 std::span<const std::string> arguments) {
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_array();
    for (const std::string& argument : arguments) writer.string(argument);
    writer.end_array();
    std::string message(nonce);
    message.push_back('\0');
    message.append(role);
    message.push_back('\0');
    message.append(writer.text());
    const auto mac = hmac_sha256(token, message);
    return hex_lower(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

// Differences are gathered over the whole length instead of stopping at the first, so the time
// taken does not tell how many leading bytes match. Only unequal lengths return early.
bool constant_time_eq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

bool instance_arguments_within_limits(std::span<const std::string> arguments) {
    if (arguments.size() > max_instance_arguments) return false;
    for (const std::string& argument : arguments) {
        if (argument.size() > max_instance_argument_bytes) return false;
    }
    return true;
}

// 16 bytes give the 32 lower-case digits that is_instance_nonce demands, so the two must change
// together.
std::optional<std::string> new_instance_nonce() { return random_hex(16); }

bool is_instance_nonce(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (!is_lower_hex_digit(c)) return false;
    }
    return true;
}

bool instance_handoff_skipped(bool has_settings_path, MultiInstanceMode mode, bool opens_session,
                              bool multi_instance_option) {
    return !has_settings_path || mode == MultiInstanceMode::always_multi_instance ||
           (mode == MultiInstanceMode::session_in_new_instance && opens_session) || multi_instance_option;
}

// The receiving instance may have another current folder, so path arguments are made absolute
// before they are sent: notes.md started from /work becomes /work/notes.md. Other arguments keep
// their text, and the order and number stay the same.
InstanceArguments absolute_instance_arguments(std::span<const RawArgument> arguments,
                                              const std::filesystem::path& current_folder) {
    InstanceArguments texts;
    texts.reserve(arguments.size());
    for (const RawArgument& argument : arguments) texts.push_back(argument.text);
    for (const std::size_t index : command_line_path_indices(arguments)) {
        const std::filesystem::path path(arguments[index].text);
        if (!path.is_absolute()) texts[index] = (current_folder / path).string();
    }
    return texts;
}

namespace {

template <class T>
std::string compact_line(const T& record) {
    json::JsonWriter writer(json::Layout::compact);
    json::write_value(writer, record);
    // The line feed ends the message for the reader; one inside a string is escaped by JSON and
    // can't cut the line short.
    return writer.take_text() + "\n";
}

}  // namespace

std::string instance_line(const InstanceHello& hello) { return compact_line(hello); }
std::string instance_line(const InstanceProof& proof) { return compact_line(proof); }
std::string instance_line(const InstanceRequest& request) { return compact_line(request); }
std::string instance_line(const InstanceAccepted& accepted) { return compact_line(accepted); }

// These readers check only the record's form. Whether the nonce is well formed or the hash fits is
// for the caller to test before using the result.
std::expected<InstanceHello, std::string> read_instance_hello(std::string_view line) {
    return json::read_json_text<InstanceHello>(line);
}
std::expected<InstanceProof, std::string> read_instance_proof(std::string_view line) {
    return json::read_json_text<InstanceProof>(line);
}
std::expected<InstanceRequest, std::string> read_instance_request(std::string_view line) {
    return json::read_json_text<InstanceRequest>(line);
}
std::expected<InstanceAccepted, std::string> read_instance_accepted(std::string_view line) {
    return json::read_json_text<InstanceAccepted>(line);
}

}  // namespace quillmark
