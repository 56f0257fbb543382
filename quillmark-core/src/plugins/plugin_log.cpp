/*
 * Writes plugin activity to a log file, one JSON object per line. The two entry functions gather
 * optional fields and hand them to write_plugin_log, which holds the log's lock while it creates
 * the folder, moves a file that has grown too large aside, builds the line and appends it.
 * Building the line shortens the fields and masks words in the message that follow or contain
 * certain keywords. Failures travel back as text in the result, except through
 * append_plugin_log_entry, which drops them.
 */
#include "quillmark/plugins/plugin_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "quillmark/base/private_files.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_writer.hpp"

namespace quillmark {

namespace {

// These limits count characters, as clean_field applies them; the message alone is limited in
// bytes.
constexpr std::size_t event_limit = 80;
constexpr std::size_t plugin_id_limit = 128;
constexpr std::size_t plugin_name_limit = 160;
constexpr std::size_t plugin_version_limit = 64;
constexpr std::size_t command_id_limit = 128;
constexpr std::size_t command_label_limit = 160;

// Compared with whole words in lower case, so entries must be lower case. A match masks the word
// after it.
constexpr std::array<std::string_view, 5> secret_keywords{"bearer", "password", "passphrase", "token", "api_key"};
// Each entry must contain '=', because the masking keeps what stands before that sign.
constexpr std::array<std::string_view, 5> secret_prefixes{
    "password=", "passphrase=", "token=", "api_key=", "authorization="};

// Control characters dropped, then at most `limit` characters kept. Bytes that are not UTF-8
// become U+FFFD so the line stays valid JSON.
std::string clean_field(std::string_view text, std::size_t limit) {
    std::string cleaned;
    std::size_t kept = 0;
    for (const char32_t c : utf8_scalars(utf8_lossy(text))) {
        if (is_control_character(c)) continue;
        if (kept == limit) break;
        append_utf8(cleaned, c);
        ++kept;
    }
    return cleaned;
}

// The result is a view into `text` and must not outlive it. With limit 4, "abcé" has five bytes
// and byte 4 lies inside the é, so "abc" is returned.
std::string_view cut_to_bytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Back up to the start of the character that byte `limit` falls in.
    return text.substr(0, floor_utf8_boundary(text, limit));
}

std::string system_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Keeps one older file beside the current one. The size is tested before a line is added, so the
// log can pass the threshold by the last line written.
PluginLogResult roll_over(const std::filesystem::path& path) {
    struct stat info {};
    // A failing stat counts as nothing to roll over, which covers the first write, when no log
    // exists yet.
    if (::stat(path.c_str(), &info) != 0 || static_cast<std::uintmax_t>(info.st_size) < plugin_log_rollover_bytes)
        return {};
    const std::filesystem::path rolled = plugin_log_rolled_path(path);
    // ENOENT is the normal case before the first roll-over.
    if (::unlink(rolled.c_str()) != 0 && errno != ENOENT) return std::unexpected(system_error_text(errno));
    if (::rename(path.c_str(), rolled.c_str()) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

// The mode given to open applies only when the file is created, so an existing file is narrowed
// separately before anything is written. O_APPEND puts each write at the current end of the file.
PluginLogResult append_line(const std::filesystem::path& path, std::string_view line) {
    // Non-blocking so that a FIFO put where the log belongs cannot stall the window thread.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, private_file_mode);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    PluginLogResult result;
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // that will be written.
    if (::fstat(fd, &info) != 0) {
        result = std::unexpected(system_error_text(errno));
    } else if (!S_ISREG(info.st_mode)) {
        result = std::unexpected(std::string("the plugin log is not a regular file"));
    } else if (auto narrowed = narrow_to_private(fd); !narrowed) {
        result = std::unexpected(narrowed.error().message());
    } else {
        std::size_t written = 0;
        // write may accept fewer bytes than asked for, so the loop goes on from where it stopped.
        // EINTR only means a signal came first, and the call is repeated.
        while (written < line.size()) {
            const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                result = std::unexpected(system_error_text(errno));
                break;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    // close stands first in the condition so that it runs whatever happened before. Its error is
    // reported only if there was no earlier one, which tells more about the cause.
    if (::close(fd) != 0 && result) result = std::unexpected(system_error_text(errno));
    return result;
}

// An absent value leaves out the key as well, rather than writing null.
void optional_member(json::JsonWriter& writer, std::string_view name, const std::optional<std::string>& value,
                     std::size_t limit) {
    if (!value) return;
    writer.key(name);
    writer.string(clean_field(*value, limit));
}

}  // namespace

std::string_view plugin_log_level_name(PluginLogLevel level) {
    switch (level) {
        case PluginLogLevel::info:
            return "info";
        case PluginLogLevel::warning:
            return "warning";
        case PluginLogLevel::error:
            break;
    }
    return "error";
}

// Gives UTC in the form 2024-01-02T03:04:05+00:00, with a fraction of three, six or nine digits,
// the shortest that loses nothing, or none when it is zero.
std::string plugin_log_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto nanoseconds_since = duration_cast<nanoseconds>(time.time_since_epoch());
    // floor rounds towards the past, so the time within the day is not negative even for moments
    // before 1970.
    const sys_days day = floor<days>(sys_time<nanoseconds>(nanoseconds_since));
    const year_month_day date(day);
    const auto in_day = sys_time<nanoseconds>(nanoseconds_since) - day;
    const hh_mm_ss<nanoseconds> clock(in_day);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    const long long fraction = clock.subseconds().count();
    if (fraction != 0) {
        // 5,000,000 ns becomes .005, 5,000 ns becomes .000005 and 1 ns becomes .000000001; the
        // zero padding keeps the digits in their places.
        if (fraction % 1'000'000 == 0) {
            text += fmt::format(".{:03}", fraction / 1'000'000);
        } else if (fraction % 1'000 == 0) {
            text += fmt::format(".{:06}", fraction / 1'000);
        } else {
            text += fmt::format(".{:09}", fraction);
        }
    }
    text += "+00:00";
    return text;
}

// Splits the message into words, masks some and joins them with single blanks, so runs of white
// space shrink and those at either end vanish. "Bearer abc token=xyz ok" becomes "Bearer
// [REDACTED] token=[REDACTED] ok".
std::string redact_plugin_log_message(std::string_view message) {
    std::vector<std::string> words;
    std::string word;
    for (const char32_t c : utf8_scalars(message)) {
        // CR and LF are white space, so the split turns them into blanks like any other.
        if (is_unicode_white_space(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is built.
            word.clear();
        } else {
            append_utf8(word, c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));

    std::string out;
    bool next_is_secret = false;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        if (next_is_secret) {
            out += "[REDACTED]";
            next_is_secret = false;
            continue;
        }
        // Only the comparison uses lower case; the output keeps the word as it was written.
        const std::string lower = unicode_lower(w);
        if (std::ranges::find(secret_keywords, lower) != secret_keywords.end()) {
            out += w;
            next_is_secret = true;
            continue;
        }
        if (std::ranges::any_of(secret_prefixes, [&](std::string_view p) { return lower.starts_with(p); })) {
            out += std::string_view(w).substr(0, w.find('='));
            out += "=[REDACTED]";
            continue;
        }
        out += w;
    }
    return out;
}

std::string plugin_log_line(std::chrono::system_clock::time_point time, PluginLogLevel level, std::string_view event,
                            const PluginLogFields& fields, std::string_view message) {
    // Invalid bytes are replaced before the message is split into characters.
    const std::string redacted = redact_plugin_log_message(utf8_lossy(message));
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_object();
    writer.key("timestamp");
    writer.string(plugin_log_timestamp(time));
    writer.key("level");
    writer.string(plugin_log_level_name(level));
    writer.key("event");
    writer.string(clean_field(event, event_limit));
    optional_member(writer, "plugin_id", fields.plugin_id, plugin_id_limit);
    optional_member(writer, "plugin_name", fields.plugin_name, plugin_name_limit);
    optional_member(writer, "plugin_version", fields.plugin_version, plugin_version_limit);
    optional_member(writer, "command_id", fields.command_id, command_id_limit);
    optional_member(writer, "command_label", fields.command_label, command_label_limit);
    if (fields.duration_ms) {
        writer.key("duration_ms");
        writer.unsigned_number(*fields.duration_ms);
    }
    writer.key("message");
    // The cut comes after the masking because masking can lengthen the text: "token=x" grows from
    // 7 to 16 bytes. The limit applies before JSON escaping, so the written form may be longer.
    writer.string(cut_to_bytes(redacted, plugin_log_message_bytes));
    writer.end_object();
    std::string line = writer.take_text();
    line += '\n';
    return line;
}

// Replaces the last extension within the same folder: both "plugins.jsonl" and "plugins.log" give
// "plugins.jsonl.1".
std::filesystem::path plugin_log_rolled_path(const std::filesystem::path& path) {
    std::filesystem::path rolled = path;
    rolled.replace_extension("jsonl.1");
    return rolled;
}

PluginLogResult write_plugin_log(const PluginLog& log, PluginLogLevel level, std::string_view event,
                                 const PluginLogFields& fields, std::string_view message) {
    // Held until the line is written, so that no other holder of this lock can roll the file over
    // between the size test and the append.
    const std::lock_guard guard(log.lock());
    const std::filesystem::path& path = log.path();
    // A bare file name has no parent, and then there is no folder to create.
    if (path.has_parent_path()) {
        if (auto created = create_private_folders(path.parent_path()); !created) {
            return std::unexpected(created.error().message());
        }
    }
    if (auto rolled = roll_over(path); !rolled) return rolled;
    // The time is read under the lock, so lines stand in time order unless the clock is set back.
    const std::string line = plugin_log_line(std::chrono::system_clock::now(), level, event, fields, message);
    return append_line(path, line);
}

// Plugin name, version and command label stay unset here, so the line has no such keys. The caller
// gets the result of the write.
PluginLogResult write_plugin_log_entry(const PluginLog& log, PluginLogLevel level, std::string_view event,
                                       std::optional<std::string_view> plugin_id,
                                       std::optional<std::string_view> command_id,
                                       std::optional<std::uint64_t> duration_ms, std::string_view message) {
    PluginLogFields fields;
    if (plugin_id) fields.plugin_id.emplace(*plugin_id);
    if (command_id) fields.command_id.emplace(*command_id);
    fields.duration_ms = duration_ms;
    return write_plugin_log(log, level, event, fields, message);
}

// Without a log this does nothing, so callers need not test for one. A failed write is ignored and
// the caller is not told.
void append_plugin_log_entry(const std::optional<PluginLog>& log, PluginLogLevel level, std::string_view event,
                             std::optional<std::string_view> plugin_id, std::optional<std::string_view> plugin_name,
                             std::optional<std::string_view> plugin_version, std::optional<std::string_view> command_id,
                             std::optional<std::string_view> command_label, std::uint64_t duration_ms,
                             std::string_view message) {
    if (!log) return;
    PluginLogFields fields;
    if (plugin_id) fields.plugin_id.emplace(*plugin_id);
    if (plugin_name) fields.plugin_name.emplace(*plugin_name);
    if (plugin_version) fields.plugin_version.emplace(*plugin_version);
    if (command_id) fields.command_id.emplace(*command_id);
    if (command_label) fields.command_label.emplace(*command_label);
    // Always set, so a duration of 0 is written too.
    fields.duration_ms = duration_ms;
    (void)write_plugin_log(*log, level, event, fields, message);
}

}  // namespace quillmark
