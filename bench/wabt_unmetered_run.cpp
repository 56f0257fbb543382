/*
 * Runs one named export of a WebAssembly file in wabt's interpreter. The bytes become a module
 * description, then a module, an instance and a call, and a stage that fails ends the run with an
 * empty result.
 */
#include "wabt_unmetered_run.hpp"

#include <wabt/binary-reader.h>
#include <wabt/interp/binary-reader-interp.h>
#include <wabt/interp/interp.h>

#include <fstream>
#include <iterator>

namespace quillmark::bench {

std::optional<int> run_unmetered(const std::string& path, const std::string& name) {
    namespace interp = wabt::interp;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const wabt::Features features;
    // No log stream, no debug names, stop at the first error, and a malformed custom section alone
    // does not fail the read.
    const wabt::ReadBinaryOptions options(features, nullptr, false, true, false);
    wabt::Errors errors;
    interp::ModuleDesc desc;
    if (wabt::Failed(interp::ReadBinaryInterp("peer", bytes.data(), bytes.size(), options, &errors, &desc)))
        return std::nullopt;
    interp::Store store(features);
    const auto module = interp::Module::New(store, std::move(desc));
    interp::Trap::Ptr trap;
    const auto instance = interp::Instance::Instantiate(store, module.ref(), {}, &trap);
    if (!instance) return std::nullopt;
    const auto& exports = module->export_types();
    for (std::size_t i = 0; i < exports.size(); ++i) {
        if (exports[i].name != name || exports[i].type->kind != wabt::ExternalKind::Func) continue;
        interp::Values results;
        // The instance holds its exports in the order of the module's export types, so the index
        // matched by name and kind also picks the function.
        if (wabt::Failed(store.UnsafeGet<interp::Func>(instance->exports()[i])->Call(store, {}, results, &trap)) ||
            results.size() != 1)
            return std::nullopt;
        return static_cast<int>(results[0].Get<wabt::interp::u32>());
    }
    return std::nullopt;
}

}  // namespace quillmark::bench
