// Mapping data of the legacy codecs, generated into encoding_tables.cpp from the published
// tables (see scripts/encoding-tables/generate.js). Single-byte tables cover bytes 80 to FF;
// multi-byte tables are indexed by pointer. A zero entry means "no character".
#pragma once

#include <cstddef>

namespace quillmark::encoding_tables {

// NOLINTBEGIN
extern const char16_t k_windows_1250[128], k_windows_1251[128], k_windows_1252[128], k_windows_1253[128],
    k_windows_1254[128], k_windows_1255[128], k_windows_1256[128], k_windows_1257[128], k_windows_1258[128],
    k_windows_874[128], k_iso8859_2[128], k_iso8859_3[128], k_iso8859_4[128], k_iso8859_5[128], k_iso8859_6[128],
    k_iso8859_7[128], k_iso8859_8[128], k_iso8859_13[128], k_iso8859_14[128], k_iso8859_15[128], k_koi8_r[128],
    k_koi8_u[128], k_x_mac_cyrillic[128];
extern const char16_t k_oem437[128], k_oem720[128], k_oem737[128], k_oem775[128], k_oem850[128], k_oem852[128],
    k_oem855[128], k_oem857[128], k_oem858[128], k_oem860[128], k_oem861[128], k_oem862[128], k_oem863[128],
    k_oem865[128], k_oem866[128], k_oem869[128];

extern const char32_t k_big5[19782];
extern const char16_t k_euc_kr[23940];
extern const char16_t k_gb18030[23940];
// Pairs of (pointer, code point), ascending.
extern const char32_t k_gb18030_ranges[414];
extern const char16_t k_jis0208[11280];
extern const char16_t k_jis0212[8836];
// NOLINTEND

}  // namespace quillmark::encoding_tables
