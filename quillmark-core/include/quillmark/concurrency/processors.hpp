// How many threads can run side by side for this process.
#pragma once

namespace quillmark {

// The processors this process may run on (its affinity mask, which the machine's core count
// overstates under `taskset` or a container's limit), at least one.
[[nodiscard]] unsigned usable_processors();

}  // namespace quillmark
