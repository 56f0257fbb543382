// Test plugins are written as WebAssembly text and compiled here by wabt's own parser.
#pragma once

#include <gtest/gtest.h>
#include <wabt/binary-writer.h>
#include <wabt/ir.h>
#include <wabt/stream.h>
#include <wabt/wast-lexer.h>
#include <wabt/wast-parser.h>

#include <optional>
#include <string>
#include <string_view>

#include "quillmark/plugins/plugin_run_bounds.hpp"

namespace quillmark::testing {

inline std::string wat_to_wasm(std::string_view text) {
    wabt::Errors errors;
    const wabt::Features features;
    auto lexer = wabt::WastLexer::CreateBufferLexer("fixture.wat", text.data(), text.size(), &errors);
    std::unique_ptr<wabt::Module> module;
    wabt::WastParseOptions options(features);
    if (wabt::Failed(wabt::ParseWatModule(lexer.get(), &module, &errors, &options))) {
        ADD_FAILURE() << "fixture does not parse: " << (errors.empty() ? "" : errors.front().message);
        return {};
    }
    wabt::MemoryStream stream;
    if (wabt::Failed(
            wabt::WriteBinaryModule(&stream, module.get(), wabt::WriteBinaryOptions(features, true, false, false)))) {
        ADD_FAILURE() << "fixture does not compile";
        return {};
    }
    const auto& data = stream.output_buffer().data;
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// Bounds on a clock that stands still: a test's run ends by its fuel, memory, stack or stop
// request, never by the five-second limit, however loaded the machine that runs it.
inline PluginRunBounds still_run_bounds() {
    static const ManualClock clock;
    return PluginRunBounds{&clock, std::nullopt, {}};
}

}  // namespace quillmark::testing
