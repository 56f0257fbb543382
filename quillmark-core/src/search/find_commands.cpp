/*
 * Carries out the work behind find and replace: building a query from dialog values, finding and
 * counting matches, planning edits, and wording the results. Searches work on a TextSource in
 * place where the query allows it and on a full copy otherwise. Replacements are returned as
 * DocumentEdit plans with byte offsets, and nothing here changes a document. For repeated literal
 * searches, sampled checkpoints let a later search start near the position of interest and still
 * number its matches correctly. The rest keeps search history, places and fades the dialog, and
 * steps through incremental matches.
 */
#include "quillmark/search/find_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "quillmark/base/utf8.hpp"
#include "quillmark/search/find_checkpoints.hpp"

namespace quillmark {

namespace {

std::string error_text(SearchErrorKind kind, std::uint64_t max) {
    return fmt_search_error(SearchError{.kind = kind, .max = max});
}

// The text a regular-expression query reads: the range's own bytes, or the whole text.
std::string copy_text(const TextSource& text, std::size_t start, std::size_t end) {
    return text.substr(start, end - start);
}

// The size test comes before the boundary tests, so these are asked about offsets within the text.
// An empty range with start equal to end is accepted.
bool valid_range(const TextSource& text, std::size_t start, std::size_t end) {
    return start <= end && end <= text.size() && is_char_boundary(text, start) && is_char_boundary(text, end);
}

// The replaced span [first match start, last match end) of `text` (offsets within it).
std::expected<std::optional<DocumentEdit>, std::string> replace_span_literal(const CompiledSearchQuery& query,
                                                                             const TextSource& text,
                                                                             std::string_view replacement) {
    auto plan = plan_literal_rope_replacement(query, text, replacement);
    if (!plan) return std::unexpected(fmt_search_error(plan.error()));
    // An empty optional means there is nothing to replace, which callers tell apart from an error.
    if (!*plan || (*plan)->matches.empty()) return std::optional<DocumentEdit>{};
    const auto& matches = (*plan)->matches;
    const std::string& with = (*plan)->replacement;
    const std::size_t first = matches.front().start, last = matches.back().end;
    std::size_t kept = 0;
    // Sums the gaps between matches, which survive the edit. For matches [2,4) and [7,9) the span
    // is 7 bytes, of which 3 are kept and 4 removed; a 5-byte replacement adds 10, so the new text
    // is 13 bytes.
    for (std::size_t i = 1; i < matches.size(); ++i) kept += matches[i].start - matches[i - 1].end;
    const std::size_t removed = last - first - kept;
    const std::size_t added = with.size() * matches.size();
    // The sizes are unsigned, so added is compared with removed before subtracting; a replacement
    // that shrinks the text would otherwise wrap to a huge growth and be refused.
    if (added > removed && added - removed > replacement_max_growth) {
        return std::unexpected(error_text(SearchErrorKind::replacement_output_too_large, replacement_max_growth));
    }
    DocumentEdit edit{first, last, {}, matches.size()};
    edit.text.reserve(kept + added);
    edit.replaced.reserve(matches.size());
    std::size_t index = 0, offset = first;
    // Walks the text in chunks and builds the new span in one pass. offset is the document
    // position where the current chunk begins, and index is the next match not yet fully passed,
    // which may continue from one chunk into the next.
    text.for_each_chunk_from(first, [&](std::string_view chunk, std::size_t) {
        const std::size_t chunk_end = offset + chunk.size();
        std::size_t at = offset;
        while (at < chunk_end && index < matches.size()) {
            if (at >= matches[index].start) {
                // The replacement is written when the walk stands exactly on the match's start. If
                // match [7,9) is split by a chunk ending at 8, it is written at 7; the next chunk
                // begins at 8, past the start, and just skips to 9.
                if (at == matches[index].start) {
                    edit.replaced.push_back({matches[index].start, matches[index].end, edit.text.size(), with.size()});
                    edit.text.append(with);
                }
                at = std::min(chunk_end, matches[index].end);
                // A match cut off by the chunk's end stays current, so that the next chunk skips
                // its remaining bytes.
                if (at == matches[index].end) ++index;
                continue;
            }
            const std::size_t to = std::min(chunk_end, matches[index].start);
            edit.text.append(chunk.substr(at - offset, to - at));
            at = to;
        }
        offset = chunk_end;
        // Once the last match is passed the edit is complete, as text after it lies outside the
        // replaced span.
        return index < matches.size();
    });
    return std::optional<DocumentEdit>{std::move(edit)};
}

std::expected<std::optional<DocumentEdit>, std::string> replace_span_regex(const CompiledSearchQuery& query,
                                                                           std::string_view text,
                                                                           std::string_view replacement) {
    // The replaced text from the first match to the last, each match's replacement noted.
    DocumentEdit edit;
    std::size_t previous_end = 0;
    auto count = visit_replacements(
        query, text, replacement, [&](SearchMatch match, std::string_view expansion, std::size_t size) {
            if (edit.replaced.empty()) {
                edit.start = match.start;
                // The guard keeps the unsigned subtraction from wrapping when size is not above
                // match.start; nothing is reserved then.
                edit.text.reserve(size > match.start ? size - match.start : 0);
            } else {
                // The untouched text since the previous match goes in first, so that the size of
                // edit.text read below is where this expansion begins.
                edit.text.append(text.substr(previous_end, match.start - previous_end));
            }
            // Recorded before the expansion is appended; the third value is an offset into the new
            // text, while the first two are offsets into the old text.
            edit.replaced.push_back({match.start, match.end, edit.text.size(), expansion.size()});
            edit.text.append(expansion);
            previous_end = match.end;
        });
    if (!count) return std::unexpected(fmt_search_error(count.error()));
    if (*count == 0) return std::optional<DocumentEdit>{};
    edit.end = previous_end;
    edit.count = *count;
    return std::optional<DocumentEdit>{std::move(edit)};
}

}  // namespace

std::string_view find_dialog_tab_label(FindDialogTab tab) {
    switch (tab) {
        case FindDialogTab::find:
            return "Find";
        case FindDialogTab::replace:
            return "Replace";
        case FindDialogTab::find_in_files:
            return "Find in Files";
        case FindDialogTab::find_in_projects:
            return "Find in Projects";
        case FindDialogTab::mark:
            return "Mark";
    }
    // Reached when the value matches none of the enumerators above.
    return "Find";
}

std::string_view search_mode_description(SearchMode mode) {
    switch (mode) {
        case SearchMode::normal:
            return "Normal: characters are literal; pasted LF and CRLF stay intact and both represent a document "
                   "line break.";
        case SearchMode::extended:
            return "Extended: actual LF/CRLF are logical line breaks; visible \\n, \\r, \\t, \\xNN, and \\u{…} "
                   "escapes are decoded.";
        case SearchMode::regex:
            return "Regular expression: actual LF/CRLF are pattern line breaks; captures work in replacements, and "
                   "dot crosses lines only when enabled.";
    }
    return {};
}

std::string option_label(bool on, std::string_view name) {
    return fmt::format("{} {}", on ? "\u25CF" : "\u25CB", name);
}

// Whole-word matching takes effect in normal mode alone, so a box left ticked in another mode does
// not alter the query.
SearchOptions find_search_options(const FindDialogValues& values) {
    return SearchOptions{
        .match_case = values.match_case,
        .whole_word = values.whole_word && values.mode == SearchMode::normal,
        .wrap_around = values.wrap_around,
        .dot_matches_newline = values.dot_matches_newline,
    };
}

// Has three outcomes: an error text, a compiled query, or an empty optional when compiling
// succeeds without yielding a query. Callers must check both levels before searching.
std::expected<std::optional<CompiledSearchQuery>, std::string> build_find_query(const FindDialogValues& values) {
    auto query = compile_search_query(values.find_text, values.mode, find_search_options(values));
    if (!query) return std::unexpected(fmt_search_error(query.error()));
    return std::move(*query);
}

// Zero takes the plural form, as in "0 matches".
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string matches_label(std::size_t count) { return counted(count, "match", "matches"); }

void visit_all_matches(const CompiledSearchQuery& query, const TextSource& text,
                       const std::function<bool(SearchMatch)>& visit) {
    // A false result means the query was not served in place, not that the visitor stopped early;
    // otherwise the search below would run a second time over the same text.
    if (visit_matches_in_rope(query, text, visit)) return;
    // The copy is declared before the iterator because the iterator reads from it throughout the
    // loop.
    const std::string copy = text.to_string();
    MatchIterator iterator(query, copy);
    while (const auto match = iterator.next()) {
        if (!visit(*match)) return;
    }
}

std::expected<std::vector<SearchMatch>, SearchError> collect_matches(
    const CompiledSearchQuery& query, const TextSource& text,
    std::optional<std::pair<std::size_t, std::size_t>> range) {
    if (!range) {
        std::vector<SearchMatch> matches;
        visit_all_matches(query, text, [&](SearchMatch match) {
            matches.push_back(match);
            return true;
        });
        return matches;
    }
    auto found = find_matches_in_rope_range(query, text, range->first, range->second);
    // The error sits in the outer expected. An empty inner optional is not a failure: it says that
    // the query cannot be searched in place and sends it to the fallback below.
    if (!found) return std::unexpected(found.error());
    if (*found) return std::move(**found);
    // A regular expression reads one copy of the whole text, so that context around the range counts.
    return find_matches_in_range(query, text.to_string(), range->first, range->second);
}

// Visits the whole text even after the answer is known, because the tally also reports the total.
// With matches starting at 3, 10 and 20 and position 10, forward picks 10 as number 2 of 3, while
// backward picks 3 as number 1, since a backward match must start strictly before the position.
MatchTally locate_adjacent_match(const CompiledSearchQuery& query, const TextSource& text, std::size_t position,
                                 SearchDirection direction, Wrap wrap) {
    MatchTally tally;
    std::optional<SearchMatch> first, last;
    std::size_t chosen_index = 0;
    visit_all_matches(query, text, [&](SearchMatch match) {
        ++tally.count;
        if (!first) first = match;
        last = match;
        if (direction == SearchDirection::forward) {
            if (!tally.match && match.start >= position) {
                tally.match = match;
                chosen_index = tally.count;
            }
        } else if (match.start < position) {
            // Overwritten by each later match that still starts before the position, so the
            // nearest one remains.
            tally.match = match;
            chosen_index = tally.count;
        }
        return true;
    });
    // Nothing lay on the wanted side, so the search goes around: forward takes the first match as
    // number 1, and backward takes the last, whose number equals the total.
    if (!tally.match && wrap == Wrap::yes && tally.count > 0) {
        tally.match = direction == SearchDirection::forward ? first : last;
        chosen_index = direction == SearchDirection::forward ? 1 : tally.count;
    }
    tally.index = tally.match ? chosen_index : 0;
    return tally;
}

// Finds the following match without recounting the text. The caller supplies the total and the
// number of the match it is on, and position should be where that match ends; from 4 of 9 the next
// is reported as 5 of 9. Stale numbers would be carried into the result. Queries without
// literal_max_len get an empty optional and need locate_adjacent_match.
std::optional<MatchTally> next_literal_match(const CompiledSearchQuery& query, const TextSource& text,
                                             std::size_t position, std::size_t known_index, std::size_t count,
                                             Wrap wrap) {
    if (!query.literal_max_len) return std::nullopt;
    MatchTally tally;
    tally.count = count;
    const auto first_from = [&](std::size_t from) {
        std::optional<SearchMatch> found;
        (void)visit_matches_in_rope(
            query, text,
            [&](SearchMatch match) {
                found = match;
                // Stopping at the first match limits the search to the text up to it.
                return false;
            },
            from);
        return found;
    };
    if (const auto next = first_from(position)) {
        tally.match = next;
        tally.index = known_index + 1;
    } else if (wrap == Wrap::yes && count > 0) {
        tally.match = first_from(0);
        tally.index = tally.match ? 1 : 0;
    }
    return tally;
}

// Keeps the first match found to end in a later block than the last sample, together with its
// number. With a block of 100 and matches ending at 30, 80 and 250, the blocks are 0, 0 and 2, so
// matches 1 and 3 are sampled. The result belongs to this query and this text; after a change to
// either it must be sampled again.
std::optional<MatchCheckpoints> sample_match_checkpoints(const CompiledSearchQuery& query, const TextSource& text,
                                                         std::size_t block) {
    MatchCheckpoints checkpoints;
    // A block of zero would divide by zero below.
    block = std::max<std::size_t>(block, 1);
    std::size_t sampled_block = 0;
    const bool literal = visit_matches_in_rope(query, text, [&](SearchMatch match) {
        ++checkpoints.count;
        if (!checkpoints.first) checkpoints.first = match;
        checkpoints.last = match;
        const std::size_t in_block = match.end / block;
        // sampled_block starts at 0, so without the empty test a first match ending in block 0
        // would not be sampled.
        if (checkpoints.points.empty() || in_block > sampled_block) {
            checkpoints.points.push_back({match, checkpoints.count});
            sampled_block = in_block;
        }
        return true;
    });
    if (!literal) return std::nullopt;
    return checkpoints;
}

namespace {

// The last checkpoint ending at or before `position`, if any: the whole-text search resumes after
// it exactly as it went on from there, so the places counted on from it are the true ones.
const MatchCheckpoint* checkpoint_ending_by(const MatchCheckpoints& checkpoints, std::size_t position) {
    // The binary search relies on points being ordered by match end, as sampling appends them in
    // search order. With ends 50, 120 and 300, position 120 gives the point ending at 120, and
    // position 20 gives none.
    const auto after = std::ranges::upper_bound(checkpoints.points, position, {},
                                                [](const MatchCheckpoint& point) { return point.match.end; });
    return after == checkpoints.points.begin() ? nullptr : &*std::prev(after);
}

}  // namespace

// Gives the answer of locate_adjacent_match by searching from a nearby checkpoint instead of the
// whole text. The checkpoints must have been sampled from the same query and text, because the
// total, the numbering and the wrapped result are taken from them.
std::optional<MatchTally> locate_adjacent_match_from(const CompiledSearchQuery& query, const TextSource& text,
                                                     const MatchCheckpoints& checkpoints, std::size_t position,
                                                     SearchDirection direction, Wrap wrap) {
    if (!query.literal_max_len) return std::nullopt;
    const bool forward = direction == SearchDirection::forward;
    std::size_t from = 0, index = 0;
    MatchTally tally;
    tally.count = checkpoints.count;
    if (const MatchCheckpoint* point = checkpoint_ending_by(checkpoints, position)) {
        from = point->match.end;
        index = point->index;
        // The search resumes after the checkpoint's match and will not meet it again, so going
        // backward it is noted now as the candidate in case no later match starts before the
        // position.
        if (!forward && point->match.start < position) {
            tally.match = point->match;
            tally.index = point->index;
        }
    }
    (void)visit_matches_in_rope(
        query, text,
        [&](SearchMatch match) {
            // Counts on from the checkpoint's number: after a checkpoint numbered 7, the first
            // match met is 8. Matches passed over on the way to the position must be counted too.
            ++index;
            if (forward) {
                if (match.start < position) return true;
                tally.match = match;
                tally.index = index;
                return false;
            }
            // Matches arrive in order, so the first one at or past the position ends a backward
            // search and leaves the one before it as the answer.
            if (match.start >= position) return false;
            tally.match = match;
            tally.index = index;
            return true;
        },
        from);
    // Wrapping takes the first or last match stored when sampling, so no second search is needed.
    if (!tally.match && wrap == Wrap::yes && checkpoints.count > 0) {
        tally.match = forward ? checkpoints.first : checkpoints.last;
        tally.index = forward ? 1 : checkpoints.count;
    }
    return tally;
}

// Finds the number of the current match through the checkpoints. If current is no longer a match,
// the total is still returned but no match is set.
std::optional<MatchTally> tally_matches_from(const CompiledSearchQuery& query, const TextSource& text,
                                             const MatchCheckpoints& checkpoints, std::optional<SearchMatch> current) {
    if (!query.literal_max_len) return std::nullopt;
    MatchTally tally;
    tally.count = checkpoints.count;
    if (!current || checkpoints.count == 0) return tally;
    // As in locate_adjacent_match_from: resumed after a checkpoint, the search meets the matches
    // the whole-text search meets, so their places are counted on from the checkpoint's.
    std::size_t from = 0, index = 0;
    // Looking up by the current match's start gives a checkpoint that ends by then, so a nonempty
    // current match is still ahead of the resumed search.
    if (const MatchCheckpoint* point = checkpoint_ending_by(checkpoints, current->start)) {
        from = point->match.end;
        index = point->index;
    }
    (void)visit_matches_in_rope(
        query, text,
        [&](SearchMatch match) {
            ++index;
            if (match == *current) {
                tally.match = match;
                tally.index = index;
            }
            // Goes on while matches start before the current one; the first to start at or after
            // it settles whether current is a match.
            return match.start < current->start;
        },
        from);
    return tally;
}

// Needs no checkpoints and serves queries of either kind, at the cost of visiting the whole text.
MatchTally tally_matches(const CompiledSearchQuery& query, const TextSource& text, std::optional<SearchMatch> current) {
    MatchTally tally;
    visit_all_matches(query, text, [&](SearchMatch match) {
        ++tally.count;
        if (current && match == *current) {
            tally.match = match;
            tally.index = tally.count;
        }
        return true;
    });
    return tally;
}

// Searches the whole text and keeps the matches lying entirely in the range. For range [10,20),
// match [12,15) counts, while [8,11) and [18,22) do not.
std::expected<std::size_t, std::string> count_matches_in_range(const CompiledSearchQuery& query, const TextSource& text,
                                                               std::size_t start, std::size_t end) {
    if (!valid_range(text, start, end)) return std::unexpected(error_text(SearchErrorKind::invalid_range, 0));
    std::size_t count = 0;
    visit_all_matches(query, text, [&](SearchMatch match) {
        // Matches come in ascending order, so none after this one can lie in the range.
        if (match.start >= end) return false;
        if (match.start >= start && match.end <= end) ++count;
        return true;
    });
    return count;
}

std::string match_counter_text(const MatchTally& tally) {
    // Numbers start at 1, so an index of 0 means there is no current match and just the total is
    // shown.
    if (tally.index > 0) return fmt::format("{}/{}", tally.index, tally.count);
    return fmt::format("{} matches", tally.count);
}

// Forward resumes at the last match's end and backward at its start, so the same match is not
// found again: after [5,8) they continue from 8 and 5. A restart, or a last match from another
// document, begins at the text's near or far end for the direction.
std::size_t find_start_position(const std::optional<LastSearchMatch>& last, DocumentId document, std::size_t text_size,
                                SearchDirection direction, bool restart) {
    const bool forward = direction == SearchDirection::forward;
    if (restart || !last || last->document != document) return forward ? 0 : text_size;
    // The remembered offset may lie beyond a text that has since become shorter, so it is limited
    // to the size.
    return std::min(forward ? last->end : last->start, text_size);
}

FindOutcome find_in_text(const CompiledSearchQuery& query, DocumentId document, const TextSource& text,
                         std::size_t position, SearchDirection direction) {
    const MatchTally tally =
        locate_adjacent_match(query, text, position, direction, query.wrap_around ? Wrap::yes : Wrap::no);
    if (!tally.match) return {std::nullopt, "No matches"};
    return {LastSearchMatch{document, tally.match->start, tally.match->end},
            fmt::format("Match {} of {}", tally.index, tally.count)};
}

std::string count_status_text(std::size_t count, bool in_selection) {
    return fmt::format("Count: {}{}", matches_label(count), in_selection ? " in selected text" : "");
}

// Plans one edit covering the first match to the last. A range is searched as a text of its own,
// so its results come back relative to the range and are shifted to document offsets at the end;
// without a range the shift is zero.
std::expected<std::optional<DocumentEdit>, std::string> plan_replace_all(const CompiledSearchQuery& query,
                                                                         const TextSource& text,
                                                                         std::string_view replacement,
                                                                         std::optional<SearchMatch> range) {
    std::size_t offset = 0;
    std::expected<std::optional<DocumentEdit>, std::string> planned;
    if (range) {
        if (!valid_range(text, range->start, range->end)) {
            return std::unexpected(error_text(SearchErrorKind::invalid_range, 0));
        }
        offset = range->start;
        // The scope string must outlive the planning call, since both the regular-expression
        // search and the TextSource read it.
        const std::string scope = copy_text(text, range->start, range->end);
        planned = query.mode == SearchMode::regex ? replace_span_regex(query, scope, replacement)
                                                  : replace_span_literal(query, TextSource(scope), replacement);
    } else if (query.mode != SearchMode::regex) {
        planned = replace_span_literal(query, text, replacement);
    } else {
        planned = replace_span_regex(query, text.to_string(), replacement);
    }
    if (planned && *planned) {
        (*planned)->start += offset;
        (*planned)->end += offset;
        // The pieces' offsets into the old text need the same shift as the edit. Their positions
        // in the new text are counted from the start of edit.text and stay as they are.
        for (DocumentEdit::Replaced& piece : (*planned)->replaced) {
            piece.start += offset;
            piece.end += offset;
        }
    }
    return planned;
}

// Replaces the given range only if it is still a match. An empty optional means it is not, for
// instance because the text changed since it was found, and nothing should then be replaced.
std::expected<std::optional<DocumentEdit>, std::string> plan_replace_current(const CompiledSearchQuery& query,
                                                                             const TextSource& text, SearchMatch range,
                                                                             std::string_view replacement) {
    const SearchMode mode = query.mode;
    if (!valid_range(text, range.start, range.end)) {
        return std::unexpected(error_text(SearchErrorKind::invalid_range, 0));
    }
    std::optional<SearchMatch> found;
    // Takes the first match starting at or after the range's start; the comparison below then
    // requires both ends to agree, so a match of another length is not replaced.
    visit_all_matches(query, text, [&](SearchMatch match) {
        if (match.start < range.start) return true;
        found = match;
        return false;
    });
    if (!found || *found != range) return std::optional<DocumentEdit>{};
    // A template expands with the groups this match has in the whole text.
    const std::string whole = mode == SearchMode::regex ? text.to_string() : std::string();
    auto replaced = expand_replacement_at(query, whole, range, replacement);
    if (!replaced) return std::unexpected(fmt_search_error(replaced.error()));
    return std::optional<DocumentEdit>{DocumentEdit{range.start, range.end, std::move(*replaced), 1}};
}

// Builds the edits for the open documents without applying them, so that the user can be asked
// first. A failure in one document abandons the whole plan, so no partial plan is returned.
std::expected<OpenDocumentsPlan, std::string> plan_replace_in_open_documents(
    const CompiledSearchQuery& query, std::span<const OpenDocumentText> documents, std::string_view replacement) {
    const SearchMode mode = query.mode;
    // The replacement is checked once up front, so an invalid one fails before any document.
    if (auto prepared = prepare_replacement(replacement, mode); !prepared) {
        return std::unexpected(fmt_search_error(prepared.error()));
    }
    OpenDocumentsPlan plan;
    for (const OpenDocumentText& document : documents) {
        const TextSource text(document.text);
        if (document.read_only) {
            // Matches in read-only documents are counted for the report but get no entry. Such a
            // document without matches is not reported as skipped.
            const std::size_t count = tally_matches(query, text).count;
            if (count > 0) {
                plan.skipped_matches += count;
                ++plan.skipped_documents;
            }
            continue;
        }
        auto edit = plan_replace_all(query, text, replacement);
        if (!edit) return std::unexpected(std::move(edit.error()));
        if (!*edit) continue;
        plan.replaced += (*edit)->count;
        // The revision is stored so that plan_still_applies can tell whether the document changed
        // after planning.
        plan.entries.push_back({document.id, document.revision, std::move(**edit)});
    }
    return plan;
}

std::string replace_all_question_text(const OpenDocumentsPlan& plan) {
    return fmt::format("Replace {} in {} open {}?", matches_label(plan.replaced), plan.entries.size(),
                       plan.entries.size() == 1 ? "document" : "documents");
}

// Reports a full success, a success with skipped documents, skipped documents alone, or nothing
// found. An example is "Replace All: 3 matches replaced in 2 documents; skipped 1 match in 1
// read-only document".
std::string replace_all_report_text(const OpenDocumentsPlan& plan) {
    const std::string skipped =
        fmt::format("{} in {} read-only {}", matches_label(plan.skipped_matches), plan.skipped_documents,
                    plan.skipped_documents == 1 ? "document" : "documents");
    if (plan.replaced > 0) {
        std::string text = fmt::format("Replace All: {} replaced in {}", matches_label(plan.replaced),
                                       counted(plan.entries.size(), "document", "documents"));
        if (plan.skipped_matches > 0) text += "; skipped " + skipped;
        return text;
    }
    if (plan.skipped_matches > 0) return "No writable matches replaced \u2014 skipped " + skipped;
    return "No matches to replace";
}

// To be called before applying a plan. One planned document that was closed, made read-only or
// edited invalidates the whole plan, since its offsets refer to the planned revision. Documents
// without an entry are not checked, and an empty plan applies.
bool plan_still_applies(const OpenDocumentsPlan& plan, std::span<const OpenDocumentText> documents) {
    return std::ranges::all_of(plan.entries, [&](const PlannedDocumentEdit& entry) {
        const auto found =
            std::ranges::find_if(documents, [&](const OpenDocumentText& doc) { return doc.id == entry.id; });
        return found != documents.end() && !found->read_only && found->revision == entry.revision &&
               entry.edit.end <= found->text.size();
    });
}

// Returns whether the list changed, so false also covers a text that is already at the front. The
// newest entry is kept first.
bool push_search_history_entry(std::vector<std::string>& list, std::string_view text, bool allow_empty) {
    if (text.empty() && !allow_empty) return false;
    // The limit counts Unicode characters rather than bytes, and a longer text is left out rather
    // than shortened.
    if (utf8_scalar_count(text) > search_history_max_chars) return false;
    if (!list.empty() && list.front() == text) return false;
    // An older copy is removed before the insertion, so that reusing a text moves it to the front
    // instead of listing it twice.
    std::erase(list, std::string(text));
    list.insert(list.begin(), std::string(text));
    // The oldest entries are at the end, so shrinking the list drops those.
    if (list.size() > search_history_max_entries) list.resize(search_history_max_entries);
    return true;
}

std::string history_entry_display_text(std::string_view entry, bool replace_list) {
    if (entry.empty() && replace_list) return "(empty replacement)";
    std::string out;
    std::size_t shown = 0, at = 0;
    while (at < entry.size()) {
        // Checked while text still remains, so an entry of exactly 120 units is shown whole and a
        // longer one gets the ellipsis. An escape sequence counts as one unit, whatever its
        // printed length.
        if (shown == 120) return out + "\u2026";
        const Utf8Scalar decoded = decode_utf8_at(entry, at);
        const char32_t scalar = decoded.value;
        const std::size_t length = decoded.length;
        if (scalar == '\t') {
            out += "\\t";
        } else if (scalar == '\n') {
            out += "\\n";
        } else if (scalar == '\r' && at + 1 < entry.size() && entry[at + 1] == '\n') {
            out += "\\r\\n";
            // Steps over the carriage return here and the line feed with the common step below, so
            // the pair counts as one unit.
            ++at;
        } else if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(scalar));
        } else {
            out.append(entry.substr(at, length));
        }
        at += length;
        ++shown;
    }
    return out;
}

std::string search_field_hint_text(std::string_view value, SearchField field) {
    const auto measure = validate_search_field(value, field);
    if (!measure) return "Field value exceeds a safety limit";
    return fmt::format("{} line{} \u00B7 {} byte{} \u00B7 Enter inserts a line \u00B7 {} runs the primary action",
                       measure->lines, measure->lines == 1 ? "" : "s", measure->bytes, measure->bytes == 1 ? "" : "s",
                       "Ctrl+Enter");
}

// Starts from the stored position, or else centres the dialog on the main window, then moves it as
// needed to fit on one monitor. A stored position on a monitor that is now gone therefore lands on
// the nearest present one.
ScreenPoint find_dialog_position(const std::optional<SearchDialogPosition>& stored,
                                 const std::optional<ScreenRect>& main_window, std::span<const ScreenRect> monitors,
                                 const std::optional<ScreenRect>& main_monitor) {
    ScreenPoint point;
    if (stored) {
        point = {stored->x, stored->y};
    } else {
        // Stands in for the main window when its rectangle is unknown, so there is still something
        // to centre on.
        const ScreenRect main = main_window.value_or(ScreenRect{0, 0, 1100, 760});
        point = {static_cast<int>(main.left + (main.right - main.left - find_dialog_width) * 0.5),
                 static_cast<int>(main.top + (main.bottom - main.top - find_dialog_height) * 0.5)};
    }
    std::optional<ScreenRect> monitor;
    if (monitors.size() == 1) {
        monitor = monitors.front();
    } else if (!monitors.empty()) {
        // Squared distance from the point to the rectangle, zero when the point is inside it. A
        // point 50 left of one monitor and 200 right of another gives 2500 and 40000, so the first
        // is chosen; squaring keeps the order, so no root is needed.
        const auto distance = [&](const ScreenRect& rect) {
            const double dx = point.x < rect.left    ? rect.left - point.x
                              : point.x > rect.right ? point.x - rect.right
                                                     : 0;
            const double dy = point.y < rect.top      ? rect.top - point.y
                              : point.y > rect.bottom ? point.y - rect.bottom
                                                      : 0;
            return dx * dx + dy * dy;
        };
        monitor = *std::ranges::min_element(monitors, {}, distance);
    } else {
        monitor = main_monitor;
    }
    if (!monitor) return point;
    // On a monitor narrower than the dialog, right minus width falls below left, and std::clamp is
    // undefined with its bounds reversed. Raising the upper bound to left puts the dialog at the
    // left edge; the next line does the same for the height.
    point.x = std::clamp(point.x, monitor->left, std::max(monitor->left, monitor->right - find_dialog_width));
    point.y = std::clamp(point.y, monitor->top, std::max(monitor->top, monitor->bottom - find_dialog_height));
    return point;
}

// Converting NaN or an out-of-range double to an integer is undefined behaviour, so NaN becomes 0
// and values at or beyond the limits are returned as the limits before the cast.
std::int32_t window_coordinate(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

double find_dialog_opacity(const SearchTransparencyPreferences& transparency, bool focused) {
    if (!transparency.enabled) return 1.0;
    // In this mode the dialog turns transparent once focus leaves it; in the other case the alpha
    // below applies whether it is focused or not.
    if (transparency.mode == SearchTransparencyMode::on_losing_focus && focused) return 1.0;
    return std::min(1.0, transparency.alpha / 255.0);
}

// Maps 0 to 100 percent linearly onto alpha 20 to 200, so the lowest setting still leaves the
// dialog faintly visible. A slider at 50 gives 50 / 100 * 180 + 20 = 110.
std::uint8_t alpha_from_slider(int percent) {
    const int clamped = std::clamp(percent, 0, 100);
    const auto alpha = static_cast<int>(std::lround(clamped / 100.0 * 180.0 + 20.0));
    return static_cast<std::uint8_t>(std::clamp(alpha, 20, 200));
}

// Inverse of alpha_from_slider: 110 gives 90 / 180 * 100 = 50. Values below the slider's lowest
// alpha give 0 instead of a negative position.
int slider_from_alpha(std::uint8_t alpha) {
    if (alpha < 20) return 0;
    return static_cast<int>(std::lround((alpha - 20) / 180.0 * 100.0));
}

// Shows the share of full opacity, not the slider position: the slider at 50 gives alpha 110,
// which is labelled 43%.
std::string opacity_label_text(std::uint8_t alpha) {
    return fmt::format("{}% opacity", std::lround(alpha / 255.0 * 100.0));
}

// Finds the matches of a literal query as it is typed and picks the current one, the first
// starting at or after the anchor. Too long a query or too many matches is an error, which bounds
// the work done per keystroke.
std::expected<IncrementalMatches, std::string> run_incremental_search(std::string_view query, const TextSource& text,
                                                                      std::size_t anchor,
                                                                      const SearchOptions& options) {
    if (query.size() > incremental_query_max_bytes) {
        return std::unexpected(
            fmt::format("incremental search queries are limited to {} bytes", incremental_query_max_bytes));
    }
    auto compiled = compile_search_query(query, SearchMode::normal, options);
    if (!compiled) return std::unexpected(fmt_search_error(compiled.error()));
    IncrementalMatches out;
    // The anchor may come from a longer text, so it is limited to the present size.
    out.anchor = std::min(anchor, text.size());
    if (!*compiled) {
        // With no query the result holds an empty list rather than a null pointer, so ranges can
        // be read without a check.
        out.ranges = std::make_shared<const std::vector<SearchMatch>>();
        return out;
    }
    out.query = std::string(query);
    auto matches = find_matches_in_rope_capped(**compiled, text);
    if (!matches) return std::unexpected(std::string("internal error: a literal query needs rope matching"));
    // Unlike the missing outer value above, an empty inner optional means that the match limit was
    // exceeded; no shortened list is returned.
    if (!*matches) {
        return std::unexpected(
            fmt::format("incremental search is limited to {} matches; refine the query", capped_match_limit));
    }
    auto ranges = std::make_shared<const std::vector<SearchMatch>>(std::move(**matches));
    if (const auto current =
            adjacent_match(*ranges, out.anchor, SearchDirection::forward, options.wrap_around ? Wrap::yes : Wrap::no)) {
        // adjacent_match gives the match itself, while the result needs its index. The list is
        // ordered by start, so a binary search finds it.
        const auto found = std::ranges::lower_bound(*ranges, current->start, {}, &SearchMatch::start);
        out.current = static_cast<std::size_t>(found - ranges->begin());
    }
    out.ranges = std::move(ranges);
    return out;
}

// Moves to a neighbouring match in an ordered list without searching the text. An index that is
// missing or no longer within the list is ignored, and the choice is then made from the anchor.
std::optional<std::size_t> step_incremental_match(std::span<const SearchMatch> ranges,
                                                  std::optional<std::size_t> current, std::size_t anchor,
                                                  SearchDirection direction, bool wrap) {
    const std::size_t n = ranges.size();
    if (n == 0) return std::nullopt;
    const bool next = direction == SearchDirection::forward;
    if (current && *current < n) {
        // At the end of the list the step wraps or stays put: from index 2 of 3, forward gives 0
        // with wrapping and 2 without. The line below mirrors this, so backward from 0 gives 2 or
        // 0.
        if (next) return *current + 1 < n ? *current + 1 : wrap ? 0 : *current;
        return *current > 0 ? *current - 1 : wrap ? n - 1 : 0;
    }
    if (next) {
        const auto found = std::ranges::find_if(ranges, [&](const SearchMatch& m) { return m.start >= anchor; });
        if (found != ranges.end()) return static_cast<std::size_t>(found - ranges.begin());
        // Unlike a step from a current match, there is no place to stay here, so without wrapping
        // the result is empty.
        return wrap ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // The test happens before the decrement takes effect, so the unsigned index runs from n - 1
    // down to 0 and stops without wrapping. The first hit is the last match starting before the
    // anchor.
    for (std::size_t i = n; i-- > 0;) {
        if (ranges[i].start < anchor) return i;
    }
    return wrap ? std::optional<std::size_t>(n - 1) : std::nullopt;
}

}  // namespace quillmark
