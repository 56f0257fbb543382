// The plugin benchmark's peer: a module run by wabt's interpreter in this process with nothing
// added to it. wabt's interpreter headers do not compile as C++20 or later, so this is a C++17
// unit behind a plain interface.
#pragma once

#include <optional>
#include <string>

namespace quillmark::bench {

// Reads the module at `path`, validates and instantiates it without imports and calls its
// export `name` (no parameters, one i32 result) to its end. The result, or nothing when any
// step fails.
std::optional<int> run_unmetered(const std::string& path, const std::string& name);

}  // namespace quillmark::bench
