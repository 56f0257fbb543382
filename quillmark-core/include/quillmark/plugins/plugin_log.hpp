// The plugin log: an append-only JSON-lines file, one compact object a line, that rolls over
// to one older generation ("….jsonl.1") once it has reached 1 MiB. Event names and plugin
// fields are cleaned of control characters and cut to their limits; the message is redacted
// of secret-looking words and cut to 8,192 bytes. Every copy of a `PluginLog` shares one lock,
// so entries from any thread never interleave; the file is opened and closed per entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::uintmax_t plugin_log_rollover_bytes = 1'048'576;
inline constexpr std::size_t plugin_log_message_bytes = 8'192;

enum class PluginLogLevel : std::uint8_t { info, warning, error };

struct PluginLogFields {
    std::optional<std::string> plugin_id;
    std::optional<std::string> plugin_name;
    std::optional<std::string> plugin_version;
    std::optional<std::string> command_id;
    std::optional<std::string> command_label;
    std::optional<std::uint64_t> duration_ms;
};

class PluginLog {
public:
    explicit PluginLog(std::filesystem::path path) : path_(std::move(path)), lock_(std::make_shared<std::mutex>()) {}
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::mutex& lock() const { return *lock_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<std::mutex> lock_;
};

[[nodiscard]] std::string_view plugin_log_level_name(PluginLogLevel level);

// The file error of a write, as the system words it.
using PluginLogResult = std::expected<void, std::string>;

PluginLogResult write_plugin_log(const PluginLog& log, PluginLogLevel level, std::string_view event,
                                 const PluginLogFields& fields, std::string_view message);
PluginLogResult write_plugin_log_entry(const PluginLog& log, PluginLogLevel level, std::string_view event,
                                       std::optional<std::string_view> plugin_id,
                                       std::optional<std::string_view> command_id,
                                       std::optional<std::uint64_t> duration_ms, std::string_view message);
// The command audit trail: never fails a command, so errors are dropped; no log, no entry.
void append_plugin_log_entry(const std::optional<PluginLog>& log, PluginLogLevel level, std::string_view event,
                             std::optional<std::string_view> plugin_id, std::optional<std::string_view> plugin_name,
                             std::optional<std::string_view> plugin_version, std::optional<std::string_view> command_id,
                             std::optional<std::string_view> command_label, std::uint64_t duration_ms,
                             std::string_view message);

// The parts of a write, exposed for their own tests.
// RFC 3339 in UTC with a 0-, 3-, 6- or 9-digit fraction and "+00:00".
[[nodiscard]] std::string plugin_log_timestamp(std::chrono::system_clock::time_point time);
[[nodiscard]] std::string redact_plugin_log_message(std::string_view message);
// One entry's line, LF included.
[[nodiscard]] std::string plugin_log_line(std::chrono::system_clock::time_point time, PluginLogLevel level,
                                          std::string_view event, const PluginLogFields& fields,
                                          std::string_view message);
// plugins.jsonl → plugins.jsonl.1, notes.log → notes.jsonl.1.
[[nodiscard]] std::filesystem::path plugin_log_rolled_path(const std::filesystem::path& path);

}  // namespace quillmark
