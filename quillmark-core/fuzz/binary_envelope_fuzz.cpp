// Any text given to the envelope decoder: what it accepts ends in the one base64 spelling of its
// bytes (the strict decoder leaves no second one), and any bytes survive an envelope round trip.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/clipboard/binary_envelope.hpp"

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmark;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = decode_binary_envelope(text)) {
        QM_FUZZ_REQUIRE(text.ends_with("\n" + base64_encode(*bytes)));
    }
    if (const auto decoded = strict_base64_decode(text)) QM_FUZZ_REQUIRE(base64_encode(*decoded) == text);
    const auto round_trip = decode_binary_envelope(encode_binary_envelope(text));
    QM_FUZZ_REQUIRE(round_trip && *round_trip == text);
    return 0;
}
