// Any payload given to the RTF paste: a refusal or valid UTF-8 text within the output cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/base/utf8.hpp"
#include "quillmark/clipboard/clipboard_errors.hpp"
#include "quillmark/clipboard/rtf_text.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmark;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto text = rtf_to_text(payload);
    if (text) {
        QM_FUZZ_REQUIRE(is_valid_utf8(*text));
        QM_FUZZ_REQUIRE(text->size() <= clipboard_payload_cap);
    }
    const auto pasted = rtf_paste_text(payload);
    if (pasted) QM_FUZZ_REQUIRE(!pasted->empty());
    return 0;
}
