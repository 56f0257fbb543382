// The names by which the settings, session and recovery files write text encodings and line
// endings, indexed by value (also the order of the reader's list of expected names).
// Detection has no name here and is not a stored encoding.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

inline constexpr std::array<std::string_view, 55> text_encoding_names = {
    "utf8",        "utf8_bom",   "utf16_le",    "utf16_be",    "utf16_le_bomless", "utf16_be_bomless", "windows1252",
    "iso8859_6",   "oem720",     "windows1256", "iso8859_4",   "iso8859_13",       "oem775",           "windows1257",
    "iso8859_14",  "iso8859_5",  "koi8_r",      "koi8_u",      "mac_cyrillic",     "oem855",           "oem866",
    "windows1251", "oem852",     "windows1250", "big5",        "gb2312",           "gb18030",          "iso8859_2",
    "iso8859_7",   "oem737",     "oem869",      "windows1253", "iso8859_8",        "oem862",           "windows1255",
    "euc_jp",      "iso2022_jp", "shift_jis",   "windows949",  "euc_kr",           "oem861",           "oem865",
    "tis620",      "iso8859_3",  "iso8859_9",   "oem857",      "windows1254",      "iso8859_1",        "iso8859_15",
    "oem850",      "oem858",     "oem860",      "oem863",      "oem437",           "windows1258",
};

inline constexpr std::array<std::string_view, 3> line_ending_names = {"lf", "cr_lf", "cr"};

}  // namespace quillmark

template <>
struct quillmark::json::EnumNames<quillmark::TextEncoding> {
    static constexpr std::string_view type_name = "TextEncoding";
    static constexpr const auto& names = quillmark::text_encoding_names;
};

template <>
struct quillmark::json::EnumNames<quillmark::LineEnding> {
    static constexpr std::string_view type_name = "LineEnding";
    static constexpr const auto& names = quillmark::line_ending_names;
};
