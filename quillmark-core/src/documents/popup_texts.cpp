/*
 * Builds the texts that describe a tab: its tooltip, a short extract of its content and its
 * position name. The tooltip path looks up the entry by id, takes its title from
 * document_tab_label and passes both to tab_tooltip_text, which formats the creation time only for
 * a document without any path. The position name uses document_display_name instead, with the
 * entry's place in the span as its number.
 */
#include "quillmark/documents/popup_texts.hpp"

#include <ctime>
#include <limits>

#include "quillmark/base/paths.hpp"
#include "quillmark/documents/document_names.hpp"

namespace quillmark {

namespace {

// Days from 1 January of year 1 (day 1) to 1 January 1970.
constexpr std::int64_t days_before_epoch = 719'163;
constexpr std::int64_t seconds_per_day = 86'400;

// The ordinal counts from 1 and is written only on a match. The returned pointer refers into the
// caller's span and lasts no longer than its storage.
const DocumentEntry* find_entry(std::span<const DocumentEntry> documents, DocumentId id, std::uint64_t* ordinal) {
    std::uint64_t position = 0;
    for (const DocumentEntry& entry : documents) {
        ++position;
        if (entry.id == id) {
            if (ordinal != nullptr) *ordinal = position;
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::string untitled_created_text(std::optional<std::int64_t> unix_seconds) {
    const std::string unknown = "Unknown";
    if (!unix_seconds) return unknown;
    // Floor division, so that a second before 1970 falls on the day before it.
    std::int64_t day = *unix_seconds / seconds_per_day;
    // Integer division rounds towards zero: -1 second gives day 0 with remainder -1, and this step
    // makes it day -1.
    if (*unix_seconds % seconds_per_day < 0) --day;
    // The day number counted from year 1 must fit in 32 bits. The offset is moved to the limit's
    // side, in 64-bit arithmetic, so that the test itself cannot overflow.
    if (day > std::numeric_limits<std::int32_t>::max() - days_before_epoch ||
        day < std::numeric_limits<std::int32_t>::min() - days_before_epoch) {
        return unknown;
    }
    const auto instant = static_cast<std::time_t>(*unix_seconds);
    std::tm local{};
    if (::localtime_r(&instant, &local) == nullptr) return unknown;
    char buffer[128] = {};
    const std::size_t written = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %Z", &local);
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified.
    if (written == 0) return unknown;
    return std::string(buffer, written);
}

std::string tab_tooltip_text(const TabTooltipSubject& subject) {
    std::string text = "Title: " + subject.title + "\n";
    // A local path takes precedence over a remote one.
    if (subject.path) return text + "Path: " + display_path(*subject.path);
    if (subject.remote_path) return text + "Remote path: " + *subject.remote_path;
    return text + "Path: Untitled\nCreated: " + untitled_created_text(subject.created_at_unix_seconds);
}

std::string document_tab_tooltip_text(std::span<const DocumentEntry> documents, DocumentId id,
                                      FirstLineNames first_line) {
    const DocumentEntry* entry = find_entry(documents, id, nullptr);
    if (entry == nullptr) return "Document is no longer open";
    std::optional<std::string> remote;
    if (entry->remote_origin) remote = entry->remote_origin->relative_name;
    return tab_tooltip_text({document_tab_label(documents, id, first_line), entry->path, std::move(remote),
                             entry->untitled.created_at_unix_seconds});
}

std::string tab_peek_body(const Rope& text) {
    std::string body;
    std::size_t lines = 0;
    std::size_t characters = 0;
    bool done = false;
    text.for_each_chunk([&](std::string_view chunk) {
        for (const char c : chunk) {
            // Returning from the callback ends only the current chunk, so this flag makes the
            // later chunks do nothing. The counters live outside the callback because a line, or
            // even a character, may span two chunks.
            if (done) return;
            if (c == '\n') {
                // The newline that reaches the limit is not copied. With a limit of 2, "a\nb\nc"
                // would give "a\nb".
                if (++lines >= peek_line_limit) {
                    done = true;
                    return;
                }
                body.push_back('\n');
                characters = 0;
                continue;
            }
            // A lead byte starts a character; continuation bytes follow the fate of their lead.
            const bool lead = (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
            if (lead) ++characters;
            // Once a line is over its limit, its remaining bytes are dropped until the next
            // newline resets the count.
            if (characters <= peek_line_characters) body.push_back(c);
        }
    });
    return body;
}

std::string document_position_name(std::span<const DocumentEntry> documents, DocumentId id) {
    std::uint64_t ordinal = 0;
    const DocumentEntry* entry = find_entry(documents, id, &ordinal);
    // An unknown id gives an empty string, unlike the tooltip, which has a message for it.
    if (entry == nullptr) return {};
    return document_display_name(entry->remote_origin, entry->path, entry->untitled, ordinal);
}

}  // namespace quillmark
