// The multi-byte codecs of the East Asian encodings (GBK and GB18030, Big5, EUC-JP, ISO-2022-JP,
// Shift_JIS, EUC-KR) over the WHATWG index tables. A decoder appends UTF-8 and returns false at the
// first byte sequence without a character; an encoder appends the exact byte form of one scalar
// value or returns false. Pure and safe on any thread; the reverse indexes are built once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark::cjk_codecs {

[[nodiscard]] bool decode_gb18030(std::string_view bytes, std::string& out);
[[nodiscard]] bool decode_big5(std::string_view bytes, std::string& out);
[[nodiscard]] bool decode_euc_jp(std::string_view bytes, std::string& out);
[[nodiscard]] bool decode_iso2022_jp(std::string_view bytes, std::string& out);
[[nodiscard]] bool decode_shift_jis(std::string_view bytes, std::string& out);
[[nodiscard]] bool decode_euc_kr(std::string_view bytes, std::string& out);

// GBK writes the euro sign as the single byte 80 and no four-byte forms.
[[nodiscard]] bool encode_gb(char32_t cp, bool gbk, std::string& out);
[[nodiscard]] bool encode_big5(char32_t cp, std::string& out);
[[nodiscard]] bool encode_euc_jp(char32_t cp, std::string& out);
[[nodiscard]] bool encode_shift_jis(char32_t cp, std::string& out);
[[nodiscard]] bool encode_euc_kr(char32_t cp, std::string& out);

// ISO-2022-JP keeps a shift state across characters and always ends back in ASCII. The state lives
// with the caller, so that a text converted slice by slice shifts as it would in one piece.
class Iso2022JpEncoder {
public:
    // `state` starts at 0 (ASCII).
    explicit Iso2022JpEncoder(std::uint8_t& state) : state_(state) {}

    [[nodiscard]] bool encode(char32_t cp, std::string& out);
    void finish(std::string& out);

private:
    enum class State : std::uint8_t { ascii = 0, roman, katakana, jis0208 };

    [[nodiscard]] State state() const { return static_cast<State>(state_); }
    void switch_to(State state, std::string& out);

    std::uint8_t& state_;
};

}  // namespace quillmark::cjk_codecs
