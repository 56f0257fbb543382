// Where the command line's -n, -c, -p and --select-bytes put the caret or the selections in the
// document they name. Regions are (anchor, caret) byte offsets into the UTF-8 text; byte ranges win
// over the byte position, which wins over line and column. Pure functions over a rope snapshot.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/files/open_options.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

using LaunchRegion = std::pair<std::size_t, std::size_t>;

// The regions to select (empty: nothing to do, silently), or the status text of a position
// outside the text ("Command-line navigation: …").
[[nodiscard]] std::expected<std::vector<LaunchRegion>, std::string> resolve_launch_regions(
    const Rope& text, const LaunchPositions& positions);

// "Placed caret at byte …", "Selected bytes …–…" or "Placed n command-line selections".
[[nodiscard]] std::string launch_regions_status(const std::vector<LaunchRegion>& regions);

}  // namespace quillmark
