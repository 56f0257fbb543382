// Any bytes given to the shortcut reader: it stays inside them and whatever it reads is a
// non-empty, valid UTF-8 target and arguments within their limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/base/utf8.hpp"
#include "quillmark/files/shell_link.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmark;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto link = parse_shell_link(bytes);
    if (!link) return 0;
    QM_FUZZ_REQUIRE(!link->target.empty());
    QM_FUZZ_REQUIRE(is_valid_utf8(link->target) && is_valid_utf8(link->arguments));
    QM_FUZZ_REQUIRE(utf16_from_utf8(link->target).size() <= max_shell_link_target_units);
    QM_FUZZ_REQUIRE(utf16_from_utf8(link->arguments).size() <= max_shell_link_argument_units);
    return 0;
}
