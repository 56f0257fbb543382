// What both plugin hosts share about the module's memory and the numbers they hand back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "plugins/wasm_sandbox.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark::plugin_host {

// Lengths given to the module are capped at the largest signed 32-bit value.
[[nodiscard]] inline std::int32_t capped_length(std::size_t length) {
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(length, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
}

// [pointer, pointer + length) lies in the memory; both are non-negative.
[[nodiscard]] inline bool inside(const wasm_sandbox::MemoryView& memory, std::int64_t pointer, std::int64_t length) {
    return pointer + length <= static_cast<std::int64_t>(memory.size);
}

[[nodiscard]] inline std::string_view bytes_at(const wasm_sandbox::MemoryView& memory, std::int32_t pointer,
                                               std::int32_t length) {
    return {reinterpret_cast<const char*>(memory.data) + pointer, static_cast<std::size_t>(length)};
}

// Fuel for bytes that a host function copies between the module's memory and the host, and for
// bytes that it parses, taken before the work; false when the run's fuel does not cover them.
[[nodiscard]] inline bool charge_copy(wasm_sandbox::Caller& caller, std::size_t bytes) {
    return caller.charge(bytes / wasm_sandbox::bytes_per_fuel_unit);
}
[[nodiscard]] inline bool charge_parse(wasm_sandbox::Caller& caller, std::size_t bytes) {
    return caller.charge(bytes / wasm_sandbox::parsed_bytes_per_fuel_unit);
}

// The last checks of report_error, alike in both hosts once the lengths have passed: the text
// from the module's memory, or the message of the check that failed.
[[nodiscard]] inline std::expected<std::string, std::string> reported_text(wasm_sandbox::Caller& caller,
                                                                           std::int32_t pointer, std::int32_t length) {
    const auto memory = caller.memory();
    if (!memory) return std::unexpected(std::string("plugin memory export is missing"));
    if (!inside(*memory, pointer, length)) return std::unexpected(std::string("report_error source is outside memory"));
    // Out of fuel the run ends as this returns; the text is never read.
    if (!charge_copy(caller, static_cast<std::size_t>(length))) return std::unexpected(std::string());
    const std::string_view text = bytes_at(*memory, pointer, length);
    if (!is_valid_utf8(text)) return std::unexpected(std::string("plugin error is not valid UTF-8"));
    return std::string(text);
}

}  // namespace quillmark::plugin_host
