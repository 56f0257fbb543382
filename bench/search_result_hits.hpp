// Search hits as a Find in Files over a large project gives them: ten to a file, 1,000 to a folder.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <vector>

#include "quillmark/search/search_results.hpp"

namespace quillmark::bench {

inline std::vector<SearchResultHit> search_result_hits(std::size_t count) {
    std::vector<SearchResultHit> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = fmt::format("/project/src/folder{}/file{}.cpp", i / 1000, i / 10);
        out.push_back(SearchResultHit{.display_path = path.substr(13),
                                      .match_text = "needle",
                                      .context = fmt::format("    auto value = compute_needle({}, \"text\");", i),
                                      .target = FileTarget{path},
                                      .byte_start = i * 40,
                                      .byte_end = i * 40 + 6,
                                      .line = i + 1,
                                      .column = 20});
    }
    return out;
}

}  // namespace quillmark::bench
