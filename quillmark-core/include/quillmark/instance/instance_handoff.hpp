// One running editor per profile: the token kept beside the settings file, the number that
// names a profile's meeting place, the keyed proofs both ends of a hand-off exchange, the
// records of the exchange and the limits on what a later launch may forward. Pure except for
// the token file and the random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/interface_preferences.hpp"
#include "quillmark/startup/command_line.hpp"

namespace quillmark {

inline constexpr std::size_t max_instance_arguments = 32;
inline constexpr std::size_t max_instance_argument_bytes = 4096;
// A line of the exchange, and the one line that carries the arguments.
inline constexpr std::size_t instance_line_limit = 4096;
inline constexpr std::size_t instance_arguments_line_limit = 65'536;
inline constexpr std::size_t second_launch_queue_capacity = 32;

// A forwarded command line: UTF-8 arguments without the program name.
using InstanceArguments = std::vector<std::string>;

// Beside the settings file: its name followed by ".instance-token".
[[nodiscard]] std::filesystem::path instance_token_path(const std::filesystem::path& settings_path);
// Exactly 64 hexadecimal digits of either case, nothing else.
[[nodiscard]] bool is_valid_instance_token(std::string_view text);
// The token in the profile's token file when the file is a regular one holding a valid token.
[[nodiscard]] std::optional<std::string> read_instance_token(const std::filesystem::path& settings_path);
// The profile's token as written in its file; a missing or invalid file is created anew (0600,
// never through a link), a file in the way that stays invalid gives none.
[[nodiscard]] std::optional<std::string> load_or_create_instance_token(const std::filesystem::path& settings_path);

// 20000..49999, from the settings path's spelling; spellings that differ only in separators,
// "." components or the case of a drive letter give the same number.
[[nodiscard]] std::uint16_t instance_port(std::string_view settings_path);

// HMAC-SHA256 keyed by the token text over nonce, 0, role, 0 and the compact JSON list, as 64
// lower-case hexadecimal digits.
[[nodiscard]] std::string instance_message_mac(std::string_view token, std::string_view nonce, std::string_view role,
                                               std::span<const std::string> arguments);
// Unequal lengths differ at once; otherwise every byte is compared whatever the first difference.
[[nodiscard]] bool constant_time_eq(std::string_view a, std::string_view b);
[[nodiscard]] bool instance_arguments_within_limits(std::span<const std::string> arguments);
// 16 random bytes as 32 lower-case hexadecimal digits; none when the random source fails.
[[nodiscard]] std::optional<std::string> new_instance_nonce();
[[nodiscard]] bool is_instance_nonce(std::string_view text);

// Whether this launch takes part in the hand-off at all: not without a settings file, not when
// every launch is its own instance, not for a session that opens in its own instance, not with
// -multiInst.
[[nodiscard]] bool instance_handoff_skipped(bool has_settings_path, MultiInstanceMode mode, bool opens_session,
                                            bool multi_instance_option);

// The arguments to forward: every file or folder argument, --workspace value and --session file
// replaced by its absolute form against `current_folder`, lexically; everything else as given.
[[nodiscard]] InstanceArguments absolute_instance_arguments(std::span<const RawArgument> arguments,
                                                            const std::filesystem::path& current_folder);

// The lines of the exchange, each one compact JSON object.
struct InstanceHello {
    std::string nonce;
};
struct InstanceProof {
    std::string nonce;
    std::string proof;
};
struct InstanceRequest {
    InstanceArguments arguments;
    std::string authentication;
};
struct InstanceAccepted {
    bool accepted = false;
};

[[nodiscard]] std::string instance_line(const InstanceHello& hello);
[[nodiscard]] std::string instance_line(const InstanceProof& proof);
[[nodiscard]] std::string instance_line(const InstanceRequest& request);
[[nodiscard]] std::string instance_line(const InstanceAccepted& accepted);
[[nodiscard]] std::expected<InstanceHello, std::string> read_instance_hello(std::string_view line);
[[nodiscard]] std::expected<InstanceProof, std::string> read_instance_proof(std::string_view line);
[[nodiscard]] std::expected<InstanceRequest, std::string> read_instance_request(std::string_view line);
[[nodiscard]] std::expected<InstanceAccepted, std::string> read_instance_accepted(std::string_view line);

}  // namespace quillmark
