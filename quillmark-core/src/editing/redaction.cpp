/*
 * Plans an edit that covers selected text with mask characters, one per character, while line
 * breaks stay as they are. plan_redaction checks the number of regions, their ranges and their
 * total size before it hands a callback to replace_each_region. The callback works out the new
 * text of one region, or leaves the region alone when it is already masked. Limits and empty
 * selections come back as error text for the user.
 */
#include "quillmark/editing/redaction.hpp"

#include <limits>
#include <string>
#include "editing/character_classes.hpp"

namespace quillmark {

using namespace editing_detail;

std::string_view redaction_mask_name(RedactionMask mask) {
    return mask == RedactionMask::full_block ? "Full Block" : "Black Circle";
}

std::string_view redaction_mask_character(RedactionMask mask) {
    return mask == RedactionMask::full_block ? "\u2588" : "\u25CF";
}

EditResult plan_redaction(const TextSource& text, const Selection& selection, RedactionMask mask) {
    if (selection.regions.size() > redaction_max_regions) {
        return std::unexpected("Redaction supports at most " + std::to_string(redaction_max_regions) + " selections");
    }
    if (!regions_are_valid(text, selection.regions))
        return std::unexpected("Redaction received an invalid selection range");
    // The bytes are summed before any replacement is built. any_text tells a set of bare carets,
    // which has nothing to redact, from a real selection.
    std::size_t selected = 0;
    bool any_text = false;
    for (const SelectionRegion& region : selection.regions) {
        selected += region.upper() - region.lower();
        any_text = any_text || !region.empty();
    }
    if (selected > redaction_max_bytes) {
        return std::unexpected("Redaction is limited to " + std::to_string(redaction_max_bytes >> 20) +
                               " MiB of selected text");
    }
    if (!any_text) return std::unexpected("Select text to redact first");

    const std::string_view mask_text = redaction_mask_character(mask);
    // Every new position is at most the text length plus the output limit.
    if (text.size() > std::numeric_limits<std::size_t>::max() - redaction_max_bytes) {
        return std::unexpected("Redaction result is too large to map safely");
    }
    // Lives outside the callback, so the output limit holds for all regions together and not for
    // each one alone.
    std::size_t output = 0;
    std::size_t redacted = 0;
    auto outcome = replace_each_region(
        text, selection,
        [&](std::size_t, const std::string& old) -> std::expected<std::optional<std::string>, std::string> {
            // The replacement's length first: masks for characters, line breaks copied.
            std::size_t length = 0;
            // Both masks take three bytes in UTF-8, so "a\r\né" gives 3 + 1 + 1 + 3 = 8; skipping
            // continuation bytes makes é count once.
            bool changes = false;
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (is_utf8_continuation(old[i])) continue;
                if (old[i] == '\n' || old[i] == '\r') {
                    length += 1;
                } else {
                    length += mask_text.size();
                    // One character that differs from the mask is enough to rebuild the whole
                    // region.
                    changes = changes || std::string_view(old).substr(i, mask_text.size()) != mask_text;
                }
            }
            // Already masked: the region keeps its text and its place.
            if (!changes) return std::nullopt;
            // output never passes the limit, so this subtraction cannot wrap.
            if (length > redaction_max_bytes - output) {
                return std::unexpected("Redaction output is limited to " + std::to_string(redaction_max_bytes >> 20) +
                                       " MiB");
            }
            output += length;
            std::string replacement;
            replacement.reserve(length);
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (is_utf8_continuation(old[i])) continue;
                if (old[i] == '\n' || old[i] == '\r') {
                    replacement += old[i];
                } else {
                    replacement += mask_text;
                }
            }
            return replacement;
        },
        redacted);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // replace_each_region reports its count through redacted; zero gets the same message as a
    // selection without text.
    if (redacted == 0) return std::unexpected("Select text to redact first");
    outcome->status = "Redacted " + counted(redacted, "selection") + " with " + std::string(redaction_mask_name(mask)) +
                      " (" + std::string(mask_text) + ")";
    return outcome;
}

}  // namespace quillmark
