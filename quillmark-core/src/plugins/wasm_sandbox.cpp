#include "plugins/wasm_sandbox.hpp"

#include <wabt/binary-reader-ir.h>
#include <wabt/binary-reader-nop.h>
#include <wabt/binary-reader.h>
#include <wabt/binary-writer.h>
#include <wabt/interp/binary-reader-interp.h>
#include <wabt/interp/interp.h>
#include <wabt/ir.h>
#include <wabt/stream.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <new>

namespace quillmark::wasm_sandbox {

namespace {

namespace interp = wabt::interp;

enum Fault : std::int32_t { no_fault = 0, depth_fault = 1, growth_fault = 2, fuel_fault = 3 };

constexpr std::string_view out_of_fuel_text = "all fuel consumed by WebAssembly";
constexpr std::string_view cancelled_text = "WebAssembly run was cancelled";

// The start function's steps are charged in slices of this many, so that the export is left
// with its fuel to within a slice while the start function still runs in long stretches.
constexpr std::int32_t start_fuel_slice = 64;
// The export's slices; the fuel left in a slice when the export returns is not needed again.
constexpr std::int32_t export_fuel_slice = 65'536;
// The clock and the stop request are read once this much fuel has been spent since they were
// last read, and before the first slice: well under a millisecond of interpreting.
constexpr std::int64_t interruption_check_interval = 65'536;

// The start function is run by the host through this export, after instantiation, so that a
// budget fault in it can still be read from the instance. No command export can be named so.
constexpr std::string_view start_export_name = "quillmark:start";

// Block nesting a module may use. The rewrite below, and wabt's own tree of the module, walk
// nested blocks recursively: a module nested a million levels deep would exhaust the thread's
// stack, so it is refused before the tree is built.
constexpr std::uint32_t nesting_limit = 4'096;

class NestingCheck final : public wabt::BinaryReaderNop {
public:
    bool too_deep = false;
    wabt::Result OnBlockExpr(wabt::Type) override { return open(); }
    wabt::Result OnLoopExpr(wabt::Type) override { return open(); }
    wabt::Result OnIfExpr(wabt::Type) override { return open(); }
    wabt::Result OnTryExpr(wabt::Type) override { return open(); }
    wabt::Result OnEndExpr() override {
        if (depth_ > 0) --depth_;
        return wabt::Result::Ok;
    }

private:
    wabt::Result open() {
        if (++depth_ <= nesting_limit) return wabt::Result::Ok;
        too_deep = true;
        return wabt::Result::Error;
    }
    std::uint32_t depth_ = 0;
};

// wabt puts no bound on its value stack: every call allocates the callee's parameters and locals
// there, however many a function declares. The host bounds them instead: the values of the
// frames on the stack may reach this many, a function whose frame alone is larger traps when
// it is called, before anything is allocated for it, and frames of up to `small_frame_values`
// are not counted (with the call depth limit they hold at most as many values again).
constexpr std::uint64_t value_stack_limit = 1'000'000;
constexpr std::uint64_t small_frame_values = 1'000;

struct MeterGlobals {
    wabt::Index depth;
    wabt::Index height;
    wabt::Index allowance;  // the run's fuel outside the running slice, for the counted work
    wabt::Index fault;
};

// How the count on top of the stack of a counted instruction becomes fuel: at most `cap` of it
// counts (a larger one is out of bounds, which traps before any work is done), shifted left by
// `up`, then right by `down`.
struct CountRate {
    std::uint32_t cap;
    int up;
    int down;
};
constexpr CountRate memory_bytes_rate{memory_page_limit * 65'536u, 0, 6};
constexpr CountRate table_elements_rate{table_element_limit, 0, 3};
constexpr CountRate memory_pages_rate{memory_page_limit, 10, 0};
static_assert(1u << memory_bytes_rate.down == bytes_per_fuel_unit);
static_assert(1u << table_elements_rate.down == table_elements_per_fuel_unit);
static_assert(1u << memory_pages_rate.up == 65'536 / bytes_per_fuel_unit);

std::string first_error(const wabt::Errors& errors, std::string_view fallback) {
    if (errors.empty()) return std::string(fallback);
    return errors.front().message;
}

template <class E, class... Args>
std::unique_ptr<wabt::Expr> make(Args&&... args) {
    return std::make_unique<E>(std::forward<Args>(args)...);
}

wabt::Var var(wabt::Index index) { return wabt::Var(index, wabt::Location()); }

std::unique_ptr<wabt::Expr> i32_const(std::int32_t value) {
    return make<wabt::ConstExpr>(wabt::Const::I32(static_cast<std::uint32_t>(value)));
}

// if (condition on the stack) { fault = kind; unreachable }
void append_fault_if(wabt::ExprList& out, const MeterGlobals& meter, Fault kind) {
    auto guard = std::make_unique<wabt::IfExpr>();
    guard->true_.exprs.push_back(i32_const(kind));
    guard->true_.exprs.push_back(make<wabt::GlobalSetExpr>(var(meter.fault)));
    guard->true_.exprs.push_back(make<wabt::UnreachableExpr>());
    out.push_back(std::move(guard));
}

// depth += 1, trapping past the limit; the new depth is kept in `scratch` for the comparison,
// which is cheaper in wabt than reading the global again.
wabt::ExprList enter_call(const MeterGlobals& meter, wabt::Index scratch) {
    wabt::ExprList out;
    out.push_back(make<wabt::GlobalGetExpr>(var(meter.depth)));
    out.push_back(i32_const(1));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I32Add));
    out.push_back(make<wabt::LocalTeeExpr>(var(scratch)));
    out.push_back(make<wabt::GlobalSetExpr>(var(meter.depth)));
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
    out.push_back(i32_const(call_depth_limit));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I32GtS));
    append_fault_if(out, meter, depth_fault);
    return out;
}

// height += frame, trapping past the value stack limit.
wabt::ExprList enter_frame(const MeterGlobals& meter, wabt::Index scratch, std::int32_t frame) {
    wabt::ExprList out;
    out.push_back(make<wabt::GlobalGetExpr>(var(meter.height)));
    out.push_back(i32_const(frame));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I32Add));
    out.push_back(make<wabt::LocalTeeExpr>(var(scratch)));
    out.push_back(make<wabt::GlobalSetExpr>(var(meter.height)));
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
    out.push_back(i32_const(static_cast<std::int32_t>(value_stack_limit)));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I32GtS));
    append_fault_if(out, meter, depth_fault);
    return out;
}

// counter -= amount
void append_release(wabt::ExprList& out, wabt::Index counter, std::int32_t amount) {
    out.push_back(make<wabt::GlobalGetExpr>(var(counter)));
    out.push_back(i32_const(amount));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I32Sub));
    out.push_back(make<wabt::GlobalSetExpr>(var(counter)));
}

// Before a memory.grow or table.grow: with the delta on top of the stack, traps when the current
// size (pushed by `size`) plus the delta passes `limit`; the delta is left in place.
void append_growth_check(wabt::ExprList& out, const MeterGlobals& meter, wabt::Index scratch,
                         std::unique_ptr<wabt::Expr> size, std::uint32_t limit) {
    out.push_back(make<wabt::LocalTeeExpr>(var(scratch)));
    out.push_back(make<wabt::ConvertExpr>(wabt::Opcode::I64ExtendI32U));
    out.push_back(std::move(size));
    out.push_back(make<wabt::ConvertExpr>(wabt::Opcode::I64ExtendI32U));
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I64Add));
    out.push_back(make<wabt::ConstExpr>(wabt::Const::I64(limit)));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I64GtU));
    append_fault_if(out, meter, growth_fault);
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
}

// With the count on top of the stack: allowance -= its fuel, trapping as out of fuel when the
// allowance does not cover it; the count is left in place.
void append_charge(wabt::ExprList& out, const MeterGlobals& meter, wabt::Index scratch, CountRate rate) {
    const auto cap = static_cast<std::int32_t>(rate.cap);
    out.push_back(make<wabt::LocalTeeExpr>(var(scratch)));
    out.push_back(make<wabt::GlobalGetExpr>(var(meter.allowance)));
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
    out.push_back(i32_const(cap));
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
    out.push_back(i32_const(cap));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I32LtU));
    out.push_back(make<wabt::SelectExpr>(wabt::TypeVector{}));
    if (rate.up != 0) {
        out.push_back(i32_const(rate.up));
        out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I32Shl));
    }
    if (rate.down != 0) {
        out.push_back(i32_const(rate.down));
        out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I32ShrU));
    }
    out.push_back(make<wabt::BinaryExpr>(wabt::Opcode::I32Sub));
    out.push_back(make<wabt::LocalTeeExpr>(var(scratch)));
    out.push_back(make<wabt::GlobalSetExpr>(var(meter.allowance)));
    out.push_back(make<wabt::LocalGetExpr>(var(scratch)));
    out.push_back(i32_const(0));
    out.push_back(make<wabt::CompareExpr>(wabt::Opcode::I32LtS));
    append_fault_if(out, meter, fuel_fault);
}

// The instructions whose work grows with the count on top of the stack, and its rate.
std::optional<CountRate> counted_rate(const wabt::Expr& expr) {
    switch (expr.type()) {
        case wabt::ExprType::MemoryFill:
        case wabt::ExprType::MemoryCopy:
        case wabt::ExprType::MemoryInit:
            return memory_bytes_rate;
        case wabt::ExprType::TableFill:
        case wabt::ExprType::TableCopy:
        case wabt::ExprType::TableInit:
        case wabt::ExprType::TableGrow:
            return table_elements_rate;
        case wabt::ExprType::MemoryGrow:
            return memory_pages_rate;
        default:
            return std::nullopt;
    }
}

struct FunctionRewrite {
    const MeterGlobals& meter;
    std::uint32_t grow_limit_pages;
    std::uint32_t grow_limit_elements;
    wabt::Index scratch_local;

    // `depth`: how many labels lie between this list and the block that wraps the body.
    void walk(wabt::ExprList& list, wabt::Index depth) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            wabt::Expr& expr = *it;
            if (auto* block = wabt::dyn_cast<wabt::BlockExpr>(&expr)) {
                walk(block->block.exprs, depth + 1);
            } else if (auto* loop = wabt::dyn_cast<wabt::LoopExpr>(&expr)) {
                walk(loop->block.exprs, depth + 1);
            } else if (auto* branch = wabt::dyn_cast<wabt::IfExpr>(&expr)) {
                walk(branch->true_.exprs, depth + 1);
                walk(branch->false_, depth + 1);
            } else if (wabt::isa<wabt::ReturnExpr>(&expr)) {
                // A return would skip the depth decrement after the wrapping block: branch to it.
                it = list.erase(it);
                it = list.insert(it, make<wabt::BrExpr>(var(depth)));
            } else if (const auto rate = counted_rate(expr)) {
                // A growth is checked against its ceiling first, so what it is charged is bounded.
                wabt::ExprList before;
                if (wabt::isa<wabt::MemoryGrowExpr>(&expr)) {
                    append_growth_check(before, meter, scratch_local, make<wabt::MemorySizeExpr>(var(0)),
                                        grow_limit_pages);
                } else if (auto* grow = wabt::dyn_cast<wabt::TableGrowExpr>(&expr)) {
                    append_growth_check(before, meter, scratch_local, make<wabt::TableSizeExpr>(grow->var),
                                        grow_limit_elements);
                }
                append_charge(before, meter, scratch_local, *rate);
                list.splice(it, before);
            }
        }
    }
};

wabt::Index append_global(wabt::Module& module, std::int32_t initial) {
    auto field = std::make_unique<wabt::GlobalModuleField>();
    field->global.type = wabt::Type::I32;
    field->global.mutable_ = true;
    field->global.init_expr.push_back(i32_const(initial));
    module.AppendField(std::move(field));
    return static_cast<wabt::Index>(module.globals.size() - 1);
}

// The block type that wraps a body with these results: inline for none or one, else a type of
// its own appended to the type section.
wabt::BlockDeclaration wrapper_declaration(wabt::Module& module, const wabt::Func& func) {
    wabt::BlockDeclaration decl;
    decl.sig.result_types = func.decl.sig.result_types;
    if (func.GetNumResults() > 1) {
        auto type = std::make_unique<wabt::FuncType>();
        type->sig.result_types = func.decl.sig.result_types;
        auto field = std::make_unique<wabt::TypeModuleField>();
        field->type = std::move(type);
        module.AppendField(std::move(field));
        decl.has_func_type = true;
        decl.type_var = var(static_cast<wabt::Index>(module.types.size() - 1));
    }
    return decl;
}

struct MeteredModule {
    std::string bytes;
    MeterGlobals meter;
};

std::optional<MeteredModule> instrument(std::string& error, std::string_view bytes, const wabt::Features& features) {
    const auto refuse = [&](std::string text) -> std::optional<MeteredModule> {
        error = std::move(text);
        return std::nullopt;
    };
    wabt::Errors errors;
    const wabt::ReadBinaryOptions options(features, nullptr, false, true, false);
    {
        NestingCheck check;
        if (wabt::Failed(wabt::ReadBinary(bytes.data(), bytes.size(), &check, options)) && check.too_deep)
            return refuse(fmt::format("blocks nest deeper than {} levels", nesting_limit));
    }
    wabt::Module module;
    if (wabt::Failed(wabt::ReadBinaryIr("plugin", bytes.data(), bytes.size(), options, &errors, &module)))
        return refuse(first_error(errors, "module could not be read"));
    if (module.memories.size() > 1) return refuse(std::string("memory count exceeds the limit of 1"));
    if (module.tables.size() > 1) return refuse(std::string("table count exceeds the limit of 1"));
    std::uint32_t grow_limit = memory_page_limit;
    if (!module.memories.empty()) {
        wabt::Limits& limits = module.memories.front()->page_limits;
        if (limits.initial > memory_page_limit)
            return refuse(fmt::format("memory minimum size of {} pages exceeds memory limits", limits.initial));
        if (!limits.has_max || limits.max > memory_page_limit) {
            limits.has_max = true;
            limits.max = memory_page_limit;
        }
        grow_limit = static_cast<std::uint32_t>(limits.max);
    }
    // wabt allocates a table's elements as it is created and grown, however many are asked for.
    std::uint32_t table_grow_limit = table_element_limit;
    if (!module.tables.empty()) {
        wabt::Limits& limits = module.tables.front()->elem_limits;
        if (limits.initial > table_element_limit)
            return refuse(fmt::format("table minimum size of {} elements exceeds table limits", limits.initial));
        if (!limits.has_max || limits.max > table_element_limit) {
            limits.has_max = true;
            limits.max = table_element_limit;
        }
        table_grow_limit = static_cast<std::uint32_t>(limits.max);
    }
    for (const wabt::Export* e : module.exports) {
        if (e->name == start_export_name)
            return refuse(fmt::format("the export name `{}` is reserved", start_export_name));
    }
    if (!module.starts.empty()) {
        auto field = std::make_unique<wabt::ExportModuleField>();
        field->export_.name = std::string(start_export_name);
        field->export_.kind = wabt::ExternalKind::Func;
        field->export_.var = *module.starts.front();
        module.starts.clear();
        module.AppendField(std::move(field));
    }
    const MeterGlobals meter{append_global(module, 0), append_global(module, 0), append_global(module, 0),
                             append_global(module, no_fault)};
    for (std::size_t i = module.num_func_imports; i < module.funcs.size(); ++i) {
        wabt::Func& func = *module.funcs[i];
        const std::uint64_t frame = std::uint64_t{func.GetNumParams()} + func.local_types.size();
        if (frame > value_stack_limit) {
            func.local_types = wabt::LocalTypes();
            func.exprs.clear();
            func.exprs.push_back(i32_const(depth_fault));
            func.exprs.push_back(make<wabt::GlobalSetExpr>(var(meter.fault)));
            func.exprs.push_back(make<wabt::UnreachableExpr>());
            continue;
        }
        FunctionRewrite rewrite{meter, grow_limit, table_grow_limit, func.GetNumParamsAndLocals()};
        rewrite.walk(func.exprs, 0);
        func.local_types.AppendDecl(wabt::Type::I32, 1);
        auto wrapper = std::make_unique<wabt::BlockExpr>();
        wrapper->block.decl = wrapper_declaration(module, func);
        wrapper->block.exprs.splice(wrapper->block.exprs.begin(), func.exprs);
        wabt::ExprList body = enter_call(meter, rewrite.scratch_local);
        const bool counted = frame > small_frame_values;
        if (counted) {
            wabt::ExprList enter = enter_frame(meter, rewrite.scratch_local, static_cast<std::int32_t>(frame));
            body.splice(body.end(), enter);
        }
        body.push_back(std::move(wrapper));
        append_release(body, meter.depth, 1);
        if (counted) append_release(body, meter.height, static_cast<std::int32_t>(frame));
        func.exprs.swap(body);
    }
    wabt::MemoryStream stream;
    const wabt::WriteBinaryOptions write_options(features, true, false, false);
    if (wabt::Failed(wabt::WriteBinaryModule(&stream, &module, write_options)))
        return refuse(std::string("module could not be prepared for metering"));
    const auto& data = stream.output_buffer().data;
    return MeteredModule{std::string(reinterpret_cast<const char*>(data.data()), data.size()), meter};
}

// The fuel and the time of one run, which its calls and its host functions share. While a slice
// runs, the allowance global holds the fuel outside the slice, which the counted instructions
// and the host functions' charges draw on; between slices `fuel` holds it. What the counted
// instructions can do in one slice is bounded by the budget (a few hundred megabytes of memory
// traffic); a host function's work is not, so its charge reads the clock and the stop request
// too once enough fuel was spent.
struct RunMeter {
    interp::Store& store;
    const RunRequest& request;
    interp::Ref allowance;  // the instance's meter globals, once it exists
    interp::Ref fault;
    std::int32_t fuel = fuel_per_run;
    Instant deadline;
    // Fuel spent since the clock and the stop request were last read, up to the running slice.
    std::int64_t since_check = interruption_check_interval;
    // Why a host function's charge ended the run, when it was not the fuel.
    std::optional<std::string> interrupted;

    std::int32_t global(interp::Ref ref) const {
        return static_cast<std::int32_t>(store.UnsafeGet<interp::Global>(ref)->Get().Get<wabt::interp::u32>());
    }
    void set_global(interp::Ref ref, std::int32_t value) {
        store.UnsafeGet<interp::Global>(ref)->UnsafeSet(interp::Value::Make(static_cast<wabt::interp::u32>(value)));
    }
    // Before a slice (or a host function called from outside the interpreter) and after it.
    void lend_fuel() { set_global(allowance, fuel); }
    void take_back_fuel() {
        const std::int32_t left = std::max(0, global(allowance));
        since_check += fuel - left;
        fuel = left;
    }
    bool charge(std::uint64_t units) {
        const std::int32_t left = global(allowance);
        if (left < 0 || units > static_cast<std::uint64_t>(left)) {
            set_global(fault, fuel_fault);
            return false;
        }
        const std::int32_t after = left - static_cast<std::int32_t>(units);
        set_global(allowance, after);
        const std::int64_t spent_in_slice = fuel - after;
        if (since_check + spent_in_slice < interruption_check_interval) return true;
        interrupted = interruption_now();
        // What the slice spent so far is counted here; its end counts the rest.
        since_check = -spent_in_slice;
        return !interrupted;
    }
    // Before a slice.
    std::optional<std::string> interruption() {
        if (since_check < interruption_check_interval) return std::nullopt;
        since_check = 0;
        return interruption_now();
    }
    std::optional<std::string> interruption_now() const {
        if (request.bounds.stop_requested && request.bounds.stop_requested()) return std::string(cancelled_text);
        if (request.bounds.clock->now() >= deadline)
            return fmt::format("WebAssembly ran past the {}-second time limit", plugin_run_time_limit.count());
        return std::nullopt;
    }
};

class InstanceCaller final : public Caller {
public:
    InstanceCaller(interp::Store& store, interp::Thread& thread, RunMeter& meter)
        : store_(store), thread_(thread), meter_(meter) {}

    std::optional<MemoryView> memory() override {
        interp::Instance* instance = thread_.GetCallerInstance();
        if (instance == nullptr) return std::nullopt;
        const auto module = store_.UnsafeGet<interp::Module>(instance->module());
        const auto& exports = module->desc().exports;
        for (std::size_t i = 0; i < exports.size(); ++i) {
            if (exports[i].type.name != "memory" || exports[i].type.type->kind != wabt::ExternalKind::Memory) continue;
            auto memory = store_.UnsafeGet<interp::Memory>(instance->exports()[i]);
            return MemoryView{memory->UnsafeData(), static_cast<std::size_t>(memory->ByteSize())};
        }
        return std::nullopt;
    }

    bool charge(std::uint64_t units) override {
        if (meter_.charge(units)) return true;
        refused_ = true;
        return false;
    }
    [[nodiscard]] bool refused() const { return refused_; }

private:
    interp::Store& store_;
    interp::Thread& thread_;
    RunMeter& meter_;
    bool refused_ = false;
};

std::string trap_text(const std::string& message, std::int32_t fault) {
    switch (fault) {
        case depth_fault:
            return "call stack exhausted";
        case growth_fault:
            return "growth operation limited";
        case fuel_fault:
            return std::string(out_of_fuel_text);
        default:
            break;
    }
    if (message == "unreachable executed") return "wasm `unreachable` instruction executed";
    if (message.rfind("out of bounds memory access", 0) == 0) return "out of bounds memory access";
    // wabt's value stack is smaller than the budget's call depth allows for: a deep recursion
    // ends here first, and it is the same exhaustion.
    if (message == "call stack exhausted" || message == "value stack exhausted") return "call stack exhausted";
    return message;
}

// wabt's Func::Call runs a call to its end. The host makes the same call the same way (push the
// frame, run the thread, pop the results) but runs the thread for a bounded number of steps, so
// fuel costs nothing per instruction beyond wabt's own step counter. The two steps are private
// to wabt's Thread; an explicit instantiation is allowed to name them.
using PushCallStep = interp::RunResult (interp::Thread::*)(const interp::DefinedFunc&, interp::Trap::Ptr*);
using PopValuesStep = void (interp::Thread::*)(const interp::ValueTypes&, interp::Values*);

template <class Tag, typename Tag::Step step>
struct Reach {
    friend typename Tag::Step reach(Tag) { return step; }
};
struct PushCall {
    using Step = PushCallStep;
    friend Step reach(PushCall);
};
struct PopValues {
    using Step = PopValuesStep;
    friend Step reach(PopValues);
};
template struct Reach<PushCall, &interp::Thread::PushCall>;
template struct Reach<PopValues, &interp::Thread::PopValues>;

enum class CallEnd { returned, trapped, out_of_fuel, interrupted };

// Calls a function without parameters on a fresh thread. Fuel is counted in wabt's interpreter
// steps (one per compiled instruction; a host call is one) and in the charges of counted work,
// and taken from the meter a slice at a time: a slice is charged whole, so the call never runs
// more steps than the meter held, and what is left for a later call is exact to the slice.
// Before a slice the meter may end the call (`interruption`, its text).
CallEnd call_with_fuel(RunMeter& meter, interp::Ref function, std::int32_t slice, interp::Values& results,
                       interp::Trap::Ptr* trap, std::string& interruption) {
    interp::Store& store = meter.store;
    if (!store.Is<interp::DefinedFunc>(function)) {
        // An import exported again: a host function, which runs no WebAssembly. Called from
        // outside the interpreter it is handed the results as they come, so they are sized here.
        const auto host = store.UnsafeGet<interp::Func>(function);
        results.resize(host->type().results.size());
        meter.lend_fuel();
        const bool failed = wabt::Failed(host->Call(store, {}, results, trap));
        meter.take_back_fuel();
        return failed ? CallEnd::trapped : CallEnd::returned;
    }
    const auto defined = store.UnsafeGet<interp::DefinedFunc>(function);
    interp::Thread thread(store);
    if ((thread.*reach(PushCall{}))(*defined, trap) == interp::RunResult::Trap) return CallEnd::trapped;
    while (true) {
        if (auto text = meter.interruption()) {
            interruption = std::move(*text);
            return CallEnd::interrupted;
        }
        if (meter.fuel <= 0) return CallEnd::out_of_fuel;
        const std::int32_t steps = std::min(meter.fuel, slice);
        meter.fuel -= steps;
        meter.lend_fuel();
        const interp::RunResult result = thread.Run(steps, trap);
        meter.take_back_fuel();
        meter.since_check += steps;
        switch (result) {
            case interp::RunResult::Ok:
                break;
            case interp::RunResult::Return:
                (thread.*reach(PopValues{}))(defined->type().results, &results);
                return CallEnd::returned;
            case interp::RunResult::Trap:
                return CallEnd::trapped;
            case interp::RunResult::Exception:
                *trap = interp::Trap::New(store, "uncaught exception");
                return CallEnd::trapped;
        }
    }
}

RunOutcome run_export_unguarded(const RunRequest& request) {
    const auto fail = [](std::string text) { return RunOutcome{std::nullopt, std::move(text)}; };
    const wabt::Features features;
    const wabt::ReadBinaryOptions options(features, nullptr, false, true, false);
    wabt::Errors errors;
    {
        // Validation of the module as written, before anything is added to it.
        interp::ModuleDesc original;
        if (wabt::Failed(interp::ReadBinaryInterp("plugin", request.module_bytes.data(), request.module_bytes.size(),
                                                  options, &errors, &original)))
            return fail(first_error(errors, "module is not valid WebAssembly"));
    }
    std::string instrument_error;
    auto metered = instrument(instrument_error, request.module_bytes, features);
    if (!metered) return fail(instrument_error);
    interp::ModuleDesc desc;
    if (wabt::Failed(
            interp::ReadBinaryInterp("plugin", metered->bytes.data(), metered->bytes.size(), options, &errors, &desc)))
        return fail(first_error(errors, "module could not be prepared for metering"));

    interp::Store store(features);
    // One budget and one time limit for the run: the start function and the export draw on both.
    RunMeter meter{store, request, {}, {}};
    const Clock& clock = *request.bounds.clock;
    meter.deadline = clock.now() + plugin_run_time_limit;
    if (request.bounds.deadline) meter.deadline = std::min(meter.deadline, *request.bounds.deadline);
    const auto module = interp::Module::New(store, std::move(desc));
    interp::RefVec imports;
    std::vector<interp::HostFunc::Ptr> keep_alive;
    for (const interp::ImportType& import : module->import_types()) {
        const HostFunction* found = nullptr;
        if (import.module == request.import_module) {
            for (const auto& host : *request.host_functions) {
                if (host.name == import.name) found = &host;
            }
        }
        if (found == nullptr)
            return fail(fmt::format("unknown import: `{}::{}` has not been defined", import.module, import.name));
        const interp::FuncType type(interp::ValueTypes(found->parameters, wabt::Type::I32),
                                    interp::ValueTypes{wabt::Type::I32});
        const auto* wanted = wabt::dyn_cast<interp::FuncType>(import.type.get());
        if (wanted == nullptr || wanted->params != type.params || wanted->results != type.results)
            return fail(fmt::format("incompatible import type for `{}::{}`", import.module, import.name));
        auto host = interp::HostFunc::New(
            store, type,
            [&store, &meter, &clock, found](interp::Thread& thread, const interp::Values& params,
                                            interp::Values& results, interp::Trap::Ptr* trap) -> wabt::Result {
                try {
                    std::vector<std::int32_t> arguments;
                    arguments.reserve(params.size());
                    for (const auto& value : params)
                        arguments.push_back(static_cast<std::int32_t>(value.Get<wabt::interp::u32>()));
                    InstanceCaller caller(store, thread, meter);
                    const bool waits = found->wait == HostWait::on_service;
                    const Instant called = waits ? clock.now() : Instant{};
                    results[0] = interp::Value::Make(static_cast<wabt::interp::u32>(found->run(caller, arguments)));
                    if (waits) meter.deadline += clock.now() - called;
                    if (caller.refused()) {
                        // Out of fuel, the fault global names the cause; else the trap's text does.
                        *trap = interp::Trap::New(store, meter.interrupted.value_or(std::string(out_of_fuel_text)));
                        return wabt::Result::Error;
                    }
                    return wabt::Result::Ok;
                } catch (const std::bad_alloc&) {
                    // The module stops here; the run ends with the text of its trap.
                    *trap = interp::Trap::New(store, std::string(out_of_memory_text));
                    return wabt::Result::Error;
                }
            });
        imports.push_back(host->self());
        keep_alive.push_back(std::move(host));
    }

    interp::Trap::Ptr trap;
    const auto instance = interp::Instance::Instantiate(store, module.ref(), imports, &trap);
    if (!instance) return fail(trap ? trap_text(trap->message(), no_fault) : std::string("instantiation failed"));
    meter.allowance = instance->globals().at(metered->meter.allowance);
    meter.fault = instance->globals().at(metered->meter.fault);

    const auto call = [&](interp::Ref function, std::int32_t slice,
                          interp::Values& results) -> std::optional<std::string> {
        interp::Trap::Ptr call_trap;
        std::string interruption;
        switch (call_with_fuel(meter, function, slice, results, &call_trap, interruption)) {
            case CallEnd::returned:
                return std::nullopt;
            case CallEnd::out_of_fuel:
                return std::string(out_of_fuel_text);
            case CallEnd::interrupted:
                return interruption;
            case CallEnd::trapped:
                break;
        }
        return trap_text(call_trap ? call_trap->message() : std::string("trap"), meter.global(meter.fault));
    };

    const auto& export_types = module->export_types();
    for (std::size_t i = 0; i < export_types.size(); ++i) {
        if (export_types[i].name != start_export_name) continue;
        interp::Values none;
        if (auto error = call(instance->exports()[i], start_fuel_slice, none)) return fail(std::move(*error));
    }
    if (request.required_memory_message) {
        const bool has_memory = std::any_of(export_types.begin(), export_types.end(), [](const interp::ExportType& e) {
            return e.name == "memory" && e.type->kind == wabt::ExternalKind::Memory;
        });
        if (!has_memory) return fail(std::string(*request.required_memory_message));
    }
    std::optional<std::size_t> export_index;
    for (std::size_t i = 0; i < export_types.size(); ++i) {
        if (export_types[i].name == request.export_name && export_types[i].type->kind == wabt::ExternalKind::Func)
            export_index = i;
    }
    if (!export_index) return fail(std::string("could not find exported function"));
    const auto* type = wabt::cast<interp::FuncType>(export_types[*export_index].type.get());
    if (!type->params.empty()) return fail(std::string("encountered an incorrect number of parameters"));
    if (type->results.size() != 1) return fail(std::string("encountered an incorrect number of results"));
    if (type->results[0] != wabt::Type::I32) return fail(std::string("encountered incorrect function result type"));
    interp::Values results;
    if (auto error = call(instance->exports()[*export_index], export_fuel_slice, results))
        return fail(std::move(*error));
    return RunOutcome{static_cast<std::int32_t>(results.at(0).Get<wabt::interp::u32>()), {}};
}

}  // namespace

RunOutcome run_export(const RunRequest& request) {
    // Everything the module makes the interpreter allocate is dropped with the run.
    try {
        return run_export_unguarded(request);
    } catch (const std::bad_alloc&) {
        return RunOutcome{std::nullopt, std::string(out_of_memory_text)};
    }
}

}  // namespace quillmark::wasm_sandbox
