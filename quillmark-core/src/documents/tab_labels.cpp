/*
 * Works out the label and width of document tabs. Documents with a path or remote origin use their
 * display name, while untitled ones go through untitled_labels, which compares them all and adds
 * suffixes where names clash. marked_tab_label then shortens the label and appends the state
 * marks, and the width is calculated from that finished text. first_line_name separately extracts
 * a name from the start of a document's text.
 */
#include "quillmark/documents/tab_labels.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"
#include "quillmark/documents/document_iteration.hpp"

namespace quillmark {

namespace {

// This limit counts examined characters, including skipped ones, so a long run of blanks cannot
// prolong the scan; the next limit counts only characters kept.
constexpr std::size_t first_line_scan_characters = 4'096;
constexpr std::size_t first_line_max_characters = 128;

const DocumentEntry* find_entry(std::span<const DocumentEntry> documents, DocumentId id, std::size_t& ordinal) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].id == id) {
            // Ordinals start at 1. On a miss the caller's value is left untouched.
            ordinal = i + 1;
            return &documents[i];
        }
    }
    return nullptr;
}

bool is_untitled(const DocumentEntry& entry) { return !entry.path && !entry.remote_origin; }

// Candidate (the document's own name), id and base (its fallback name) of one untitled document.
struct UntitledSource {
    std::string candidate;
    DocumentId id;
    std::string base;
};

}  // namespace

std::optional<std::string> first_line_name(const Rope& text) {
    std::string result;
    std::size_t count = 0;
    std::size_t examined = 0;
    bool pending_space = false;
    bool done = false;
    // Enough bytes for the characters the scan may examine.
    const std::string head = text.substr(0, first_line_scan_characters * 4);
    for (std::size_t i = 0; i < head.size() && !done && examined < first_line_scan_characters;) {
        const std::size_t n = utf8_sequence_length(head, i);
        if (n == 0) break;  // a character cut by the head's end
        const char32_t cp = utf8_scalar_at(head, i, n);
        ++examined;
        if (cp == 0x0A || cp == 0x0D) break;
        if (u_isUWhiteSpace(static_cast<UChar32>(cp))) {
            // White space is only remembered here and written before the next visible character.
            // Leading and trailing blanks thus disappear, and a run of them becomes one space.
            if (!result.empty()) pending_space = true;
        } else if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) {
            // skipped
        } else {
            // A space is added only if a character still fits after it. With 126 kept, the space
            // and the character fill the 128 places; with 127 kept, the space is dropped and the
            // character takes the last place.
            if (pending_space && count + 1 <= first_line_max_characters - 1) {
                result += ' ';
                ++count;
            } else if (count == first_line_max_characters) {
                done = true;
                break;
            }
            append_utf8(result, cp);
            ++count;
            pending_space = false;
        }
        i += n;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

namespace {

// The labels of the untitled documents, made unique among them, by id.
std::map<DocumentId, std::string> untitled_labels(std::span<const DocumentEntry> documents, FirstLineNames first_line) {
    std::vector<UntitledSource> sources;
    for (auto& name : untitled_names(documents, first_line)) {
        sources.push_back({std::move(name.name), name.id, std::move(name.fallback_name)});
    }
    std::map<std::string, std::size_t> counts;
    for (const auto& source : sources) ++counts[source.candidate];
    std::vector<std::size_t> order(sources.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting by fallback name first decides which document gets a label unchanged when two
    // proposals collide. The index settles full ties, so the outcome is the same for the same
    // input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (sources[a].base != sources[b].base) return sources[a].base < sources[b].base;
        if (sources[a].candidate != sources[b].candidate) return sources[a].candidate < sources[b].candidate;
        return a < b;
    });
    std::set<std::string> used;
    std::map<DocumentId, std::string> labels;
    for (const std::size_t index : order) {
        const UntitledSource& source = sources[index];
        const std::string proposed =
            counts[source.candidate] < 2 ? source.candidate : fmt::format("{} ({})", source.candidate, source.base);
        // A proposal can still be taken, for instance when another document's own name is
        // literally "notes (new 1)".
        if (used.insert(proposed).second) {
            labels[source.id] = proposed;
            continue;
        }
        // The loop offers one more number than there are sources, while fewer labels than sources
        // are in use at this point, so a free one is found.
        for (std::size_t k = 2; k <= sources.size() + 2; ++k) {
            std::string label = fmt::format("{} ({})", proposed, k);
            if (used.insert(label).second) {
                labels[source.id] = std::move(label);
                break;
            }
        }
    }
    return labels;
}

std::string display_label(const DocumentEntry& entry, std::size_t ordinal) {
    return document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal);
}

}  // namespace

std::string document_tab_label(std::span<const DocumentEntry> documents, DocumentId id, FirstLineNames first_line) {
    std::size_t ordinal = 1;
    const DocumentEntry* entry = find_entry(documents, id, ordinal);
    if (!entry) return "Missing";
    if (!is_untitled(*entry)) return display_label(*entry, ordinal);
    // The labels of all untitled documents are needed even for one tab, because its suffix depends
    // on the others.
    auto labels = untitled_labels(documents, first_line);
    if (auto found = labels.find(id); found != labels.end()) return std::move(found->second);
    return display_label(*entry, ordinal);
}

std::vector<std::string> document_tab_labels(std::span<const DocumentEntry> documents, FirstLineNames first_line) {
    const bool any_untitled = std::ranges::any_of(documents, is_untitled);
    // The map is built once for the whole list, where calling document_tab_label for each tab
    // would rebuild it each time.
    auto untitled = any_untitled ? untitled_labels(documents, first_line) : std::map<DocumentId, std::string>{};
    std::vector<std::string> labels;
    labels.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const DocumentEntry& entry = documents[i];
        auto found = is_untitled(entry) ? untitled.find(entry.id) : untitled.end();
        labels.push_back(found != untitled.end() ? std::move(found->second) : display_label(entry, i + 1));
    }
    return labels;
}

std::string marked_tab_label(std::string label, const DocumentEntry& entry, bool pinned, std::uint16_t max_characters) {
    // Limits outside 8 to 128 are brought into that range, so a setting of 0 still leaves a
    // readable label.
    const std::size_t maximum = std::clamp<std::size_t>(max_characters, 8, 128);
    if (utf8_scalar_count(label) > maximum) {
        std::size_t kept = 0, cut = 0;
        // One place is reserved for the ellipsis: with a maximum of 8, "abcdefghij" becomes
        // "abcdefg…". Cutting by whole sequences keeps characters intact, and a malformed byte
        // counts as one so that the loop advances.
        while (cut < label.size() && kept < maximum - 1) {
            const std::size_t n = std::max<std::size_t>(utf8_sequence_length(label, cut), 1);
            cut += n;
            ++kept;
        }
        label.resize(cut);
        label += "…";
    }
    // The marks are added after shortening, so they are not cut off and may take the label beyond
    // the maximum.
    if (entry.dirty) label += " *";
    if (entry.read_only) label += " [RO]";
    if (pinned) label += " 📌";
    return label;
}

double tab_width_for_label(std::string_view label) {
    const double width = 7.5 * static_cast<double>(utf8_scalar_count(label)) + 50.0;
    // Ten characters give 7.5 * 10 + 50 = 125, while seven give 102.5 and are raised to 104.
    return std::clamp(width, 104.0, 1100.0);
}

std::string tab_label_text(std::span<const DocumentEntry> documents, DocumentId id, bool pinned,
                           std::uint16_t max_characters, FirstLineNames first_line) {
    std::size_t ordinal = 1;
    const DocumentEntry* entry = find_entry(documents, id, ordinal);
    // An unknown id has no entry to read state from, so the text carries no marks, even if pinned
    // is set.
    if (!entry) return "Missing";
    return marked_tab_label(document_tab_label(documents, id, first_line), *entry, pinned, max_characters);
}

double document_tab_width(std::span<const DocumentEntry> documents, DocumentId id, bool pinned,
                          std::uint16_t max_characters, FirstLineNames first_line) {
    // Measuring the marked text makes room for the marks as well as the name.
    return tab_width_for_label(tab_label_text(documents, id, pinned, max_characters, first_line));
}

std::string tab_count_text(std::uint64_t count) { return fmt::format("{} tab{}", count, count == 1 ? "" : "s"); }

}  // namespace quillmark
