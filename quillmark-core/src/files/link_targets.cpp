/*
 * Extracts the local path from a file link, and words the message for a link that is not a regular
 * file. The scheme, query, fragment and host are cut off before percent escapes are decoded, so an
 * escaped "%3F" or "%23" stays part of the file name. Other schemes, foreign hosts and relative
 * paths give no result, and the disk is not consulted.
 */
#include "quillmark/files/link_targets.hpp"

#include <algorithm>
#include <cctype>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    // The unsigned char parameter matters, because std::tolower is undefined for negative values
    // other than EOF.
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded; none for a broken escape, a NUL byte or bytes that are not UTF-8.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" is refused, while "%41" gives 4 * 16 + 1 =
        // 65, an "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked on the finished string, since one character may be spread over several escapes, as
    // in "%C3%A9".
    if (decoded.find('\0') != std::string::npos || !is_valid_utf8(decoded)) return std::nullopt;
    return decoded;
}

}  // namespace

std::optional<std::filesystem::path> file_url_local_path(std::string_view link) {
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos || ascii_lower(link.substr(0, colon)) != "file") return std::nullopt;
    std::string_view rest = link.substr(colon + 1);
    // The query and the fragment are no part of the path.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string host = ascii_lower(rest.substr(0, slash));
        if (!host.empty() && host != "localhost") return std::nullopt;
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    auto decoded = percent_decoded(rest);
    if (!decoded) return std::nullopt;
    return std::filesystem::path(std::move(*decoded));
}

std::string link_not_a_regular_file_text(std::string_view link) {
    return "Could not open " + std::string(link) + ": not a regular file";
}

}  // namespace quillmark
