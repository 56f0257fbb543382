// One metered run of one WebAssembly export on wabt's interpreter. Fuel is wabt's own count of
// interpreter steps: the host runs the call's thread in slices of steps, never past the run's
// budget, and reads the clock and the stop request of the run's bounds between slices. Work whose
// cost grows with a count (the bulk memory and table instructions, memory.grow and table.grow,
// host functions that copy or parse the module's bytes) is charged by that count before it is
// done, so it cannot pass the budget at the price of one step. The call depth, the values on the
// stack, memory.grow, table.grow and those charges are not wabt's to make, so the module is
// rewritten before it is loaded: every function entry tracks the depth and large frames, every
// memory.grow is checked against the 512-page (32 MiB) ceiling and every table.grow against the
// element ceiling, before anything grows, and every counted instruction takes its fuel from a
// global that the host refills before each slice. These additions are globals and locals
// appended after the module's own, so no index the module uses moves, and the module's own code
// was validated before they existed, so it cannot reach them. A violation stops the module at an
// `unreachable` whose cause the host reads back afterwards. An allocation that fails anyway,
// in the interpreter or in a host function, ends the run with its own text instead of the
// program.
//
// wabt's interpreter headers do not compile as C++20 or later, so this unit is built as C++17
// and its interface keeps to what both standards share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/plugin_run_bounds.hpp"

namespace quillmark::wasm_sandbox {

inline constexpr std::int32_t fuel_per_run = 5'000'000;
inline constexpr std::int32_t call_depth_limit = 1'000;
inline constexpr std::uint32_t memory_page_limit = 512;
// Elements of the one table a module may have, and so of all its tables (8 MiB in wabt).
inline constexpr std::uint32_t table_element_limit = 1'048'576;
// Fuel for bulk work, besides the instruction's own step: a unit per 64 bytes that a memory
// instruction or a host copy moves (so 1,024 per page that memory.grow adds and zeroes), per 8
// table elements (64 bytes of wabt's table), and per 8 bytes that a host function parses.
inline constexpr std::uint32_t bytes_per_fuel_unit = 64;
inline constexpr std::uint32_t table_elements_per_fuel_unit = 8;
inline constexpr std::uint32_t parsed_bytes_per_fuel_unit = 8;
// The text of a run that an allocation failure ended.
inline constexpr std::string_view out_of_memory_text = "out of memory";

// What a host function sees of the module that called it: the export `memory`, looked up anew
// at each call.
struct MemoryView {
    std::uint8_t* data;
    std::size_t size;
};

class Caller {
public:
    virtual ~Caller() = default;
    [[nodiscard]] virtual std::optional<MemoryView> memory() = 0;
    // Takes fuel for work the function is about to do; false when the run's fuel does not cover
    // it: the function then does nothing more and the run ends out of fuel as it returns.
    [[nodiscard]] virtual bool charge(std::uint64_t units) = 0;
};

// A host function that waits on the model service, whose own time-outs bound the wait, does not
// spend the run's time while it waits.
enum class HostWait : std::uint8_t { none, on_service };

// A host function of the import module; every parameter and the result are i32.
struct HostFunction {
    std::string name;
    std::size_t parameters = 0;
    std::function<std::int32_t(Caller&, const std::vector<std::int32_t>&)> run;
    HostWait wait = HostWait::none;
};

struct RunRequest {
    std::string_view module_bytes;
    std::string_view import_module;  // "quillmark"
    const std::vector<HostFunction>* host_functions;
    std::string_view export_name;
    // Checked after instantiation and before the call; its text when missing.
    std::optional<std::string_view> required_memory_message;
    PluginRunBounds bounds;
};

// The export's i32 status, or the interpreter's text: validation, instantiation, export lookup
// and traps, the budget's own traps, the time limit and the stop request under their fixed texts.
struct RunOutcome {
    std::optional<std::int32_t> status;
    std::string error;  // when there is no status
};
[[nodiscard]] RunOutcome run_export(const RunRequest& request);

}  // namespace quillmark::wasm_sandbox
