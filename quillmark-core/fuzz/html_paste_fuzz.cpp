// Any payload given to the HTML paste: a refusal or markup within the output cap, UTF-8 when the
// payload was, with no element the sanitiser drops.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillmark/base/utf8.hpp"
#include "quillmark/clipboard/clipboard_errors.hpp"
#include "quillmark/clipboard/html_markup.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmark;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto markup = html_paste_text(payload);
    if (!markup) return 0;
    QM_FUZZ_REQUIRE(!markup->empty());
    QM_FUZZ_REQUIRE(markup->size() <= clipboard_payload_cap);
    if (is_valid_utf8(payload)) QM_FUZZ_REQUIRE(is_valid_utf8(*markup));
    // Every "<" of text is escaped, so a tag that opens a script is one the sanitiser let through.
    for (const std::string_view tag : {"<script", "<style", "<iframe", "<object"}) {
        QM_FUZZ_REQUIRE(markup->find(tag) == std::string::npos);
    }
    return 0;
}
