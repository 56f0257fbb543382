/*
 * Turns what is known about a document (remote origin, local path, names held by an untitled one)
 * into display text, and compares paths. document_display_name holds the order of precedence, and
 * title_bar_name falls back on it whenever it does not show a full path. Names for untitled
 * documents have two sources: supplied text is trimmed and checked by validate_untitled_name,
 * while generated names are tried one attempt at a time through untitled_name_candidate. The
 * functions share no state and hand results back by value.
 */
#include "quillmark/documents/document_names.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Each scalar value with its byte range, for trimming by Unicode white space.
template <class F>
void for_each_scalar(std::string_view text, F&& f) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence_length(text, i);
        // A sequence length of 0 marks a byte that cannot be decoded. It is reported as one U+FFFD
        // of length 1, so the loop still advances and ends.
        const char32_t cp = n == 0 ? 0xFFFD : utf8_scalar_at(text, i, n);
        if (n == 0) n = 1;
        f(cp, i, n);
        i += n;
    }
}

}  // namespace

std::string untitled_name_error_text(UntitledNameError error) {
    switch (error) {
        case UntitledNameError::empty:
            return "Untitled display name cannot be empty";
        case UntitledNameError::multiline:
            return "Untitled display name must stay on one line";
        case UntitledNameError::too_long:
            break;
    }
    // The too_long case leaves the switch to get here, so the message takes its number from the
    // same constant that validate_untitled_name checks.
    return fmt::format("Untitled display name must be at most {} characters", untitled_name_max_characters);
}

std::expected<std::string, UntitledNameError> validate_untitled_name(std::string_view text) {
    // The byte limit is tested before any decoding, which bounds the work on very long input. It
    // applies to the untrimmed text, so surrounding white space counts here but not in the
    // character limit below.
    if (text.size() > untitled_name_max_input_bytes) return std::unexpected(UntitledNameError::too_long);
    // These start values are inverted so that text without a visible character leaves begin >= end
    // and is reported as empty. For "  ab c " the scan ends with begin 2 and end 6, which keeps
    // the inner space.
    std::size_t begin = text.size(), end = 0;
    for_each_scalar(text, [&](char32_t cp, std::size_t at, std::size_t n) {
        if (u_isUWhiteSpace(static_cast<UChar32>(cp))) return;
        begin = std::min(begin, at);
        end = at + n;
    });
    if (begin >= end) return std::unexpected(UntitledNameError::empty);
    const std::string_view trimmed = text.substr(begin, end - begin);
    bool control = false;
    std::size_t characters = 0;
    for_each_scalar(trimmed, [&](char32_t cp, std::size_t, std::size_t) {
        ++characters;
        if (u_charType(static_cast<UChar32>(cp)) == U_CONTROL_CHAR) control = true;
    });
    // Any control character left after trimming gives multiline, a tab inside the name as well as
    // a line break. This is tested before the length, so a name that breaks both rules reports
    // multiline.
    if (control) return std::unexpected(UntitledNameError::multiline);
    if (characters > untitled_name_max_characters) return std::unexpected(UntitledNameError::too_long);
    return std::string(trimmed);
}

std::string document_display_name(const std::optional<RemoteFileOrigin>& remote,
                                  const std::optional<std::filesystem::path>& path,
                                  const UntitledDocumentMetadata& untitled, std::uint64_t ordinal) {
    if (remote) {
        const std::string& name = remote->relative_name;
        const std::size_t slash = name.find_last_of("/\\");
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        // A name that ends in a separator has no last part, so the whole name is returned:
        // "a/b.txt" gives "b.txt", but "logs/" stays "logs/".
        return last.empty() ? name : last;
    }
    if (path) {
        const std::filesystem::path name = path->filename();
        return name.empty() ? plain_display_text(*path) : plain_display_text(name);
    }
    // A custom name wins over the fallback name, and the ordinal is used only when neither is set.
    if (untitled.custom_name) return *untitled.custom_name;
    if (untitled.fallback_name) return *untitled.fallback_name;
    return fmt::format("new {}", ordinal);
}

std::optional<std::string> path_copy_text(const std::filesystem::path& path, PathCopyKind kind) {
    std::string text;
    switch (kind) {
        case PathCopyKind::full_path:
            text = display_path(path);
            break;
        case PathCopyKind::file_name:
            if (path.has_filename()) text = plain_display_text(path.filename());
            break;
        case PathCopyKind::directory:
            if (path.has_parent_path()) text = display_path(path.parent_path());
            break;
    }
    // A path without the requested part leaves text empty, and the caller gets no value instead of
    // an empty string.
    if (text.empty()) return std::nullopt;
    return text;
}

std::string title_bar_name(const std::optional<RemoteFileOrigin>& remote,
                           const std::optional<std::filesystem::path>& path, const UntitledDocumentMetadata& untitled,
                           std::uint64_t ordinal, TitleName form) {
    if (form == TitleName::file_name_only || !path) return document_display_name(remote, path, untitled, ordinal);
    return display_path(*path);
}

bool same_path(PathNormalisation normalisation, const std::filesystem::path& a, const std::filesystem::path& b) {
    // The normalised comparison goes through ICU, which needs valid UTF-8. Invalid bytes would be
    // replaced during conversion and could make different paths look equal, so such paths are
    // compared exactly.
    if (normalisation == PathNormalisation::none || !is_valid_utf8(a.native()) || !is_valid_utf8(b.native())) {
        return a == b;
    }
    const auto normalised = [](const std::filesystem::path& path) {
        std::string text = path.native();
        // Separators are unified before the prefix is stripped, so strip_verbatim_prefix sees
        // backslashes only.
        std::replace(text.begin(), text.end(), '/', '\\');
        text = strip_verbatim_prefix(std::move(text));
        std::string lower;
        icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(lower);
        return lower;
    };
    return normalised(a) == normalised(b);
}

bool path_differs(PathNormalisation normalisation, const std::filesystem::path& path,
                  const std::filesystem::path& stored) {
    return !same_path(normalisation, path, stored);
}

std::optional<std::string> untitled_name_candidate(DocumentId id,
                                                   std::span<const std::optional<std::string>> open_fallback_names,
                                                   std::uint64_t attempt) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Testing id against max - attempt avoids wrapping in id + attempt. Id 3 with attempt 2 gives
    // "new 5"; the largest id with attempt 1 cannot be added to and gives the id followed by "
    // (3)". The suffix itself stops at the maximum.
    const std::string candidate = id <= max - attempt
                                      ? fmt::format("new {}", id + attempt)
                                      : fmt::format("new {} ({})", id, attempt <= max - 2 ? attempt + 2 : max);
    for (const auto& name : open_fallback_names) {
        // No value means that this name is taken, and the caller may ask again with another
        // attempt.
        if (name && *name == candidate) return std::nullopt;
    }
    return candidate;
}

std::vector<DocumentId> append_open_document_once(std::vector<DocumentId> ordered,
                                                  std::span<const DocumentId> candidates, DocumentId id) {
    // The id must be among the candidates and not yet in the list, so repeated calls leave one
    // entry and keep the existing order.
    if (std::find(candidates.begin(), candidates.end(), id) != candidates.end() &&
        std::find(ordered.begin(), ordered.end(), id) == ordered.end()) {
        ordered.push_back(id);
    }
    return ordered;
}

}  // namespace quillmark
