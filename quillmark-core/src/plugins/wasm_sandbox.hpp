// One metered run of one WebAssembly export on wabt's interpreter. Fuel is wabt's own count of
// interpreter steps: the host runs the call's thread for at most the run's budget of steps. The
// call depth, the values on the stack, memory.grow and table.grow are not wabt's to limit, so the
// module is rewritten before it is loaded: every function entry tracks the depth and large
// frames, every memory.grow is checked against the 512-page (32 MiB) ceiling and every table.grow
// against the element ceiling, before anything grows. These additions are globals and locals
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

namespace quillmark::wasm_sandbox {

inline constexpr std::int32_t fuel_per_run = 5'000'000;
inline constexpr std::int32_t call_depth_limit = 1'000;
inline constexpr std::uint32_t memory_page_limit = 512;
// Elements of the one table a module may have, and so of all its tables (8 MiB in wabt).
inline constexpr std::uint32_t table_element_limit = 1'048'576;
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
};

// A host function of the import module; every parameter and the result are i32.
struct HostFunction {
    std::string name;
    std::size_t parameters = 0;
    std::function<std::int32_t(Caller&, const std::vector<std::int32_t>&)> run;
};

struct RunRequest {
    std::string_view module_bytes;
    std::string_view import_module;  // "quillmark"
    const std::vector<HostFunction>* host_functions;
    std::string_view export_name;
    // Checked after instantiation and before the call; its text when missing.
    std::optional<std::string_view> required_memory_message;
};

// The export's i32 status, or the interpreter's text: validation, instantiation, export lookup
// and traps, the budget's own traps under their fixed texts.
struct RunOutcome {
    std::optional<std::int32_t> status;
    std::string error;  // when there is no status
};
[[nodiscard]] RunOutcome run_export(const RunRequest& request);

}  // namespace quillmark::wasm_sandbox
