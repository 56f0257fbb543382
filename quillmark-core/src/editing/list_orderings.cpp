/*
 * Sorts vectors of names, rows and other records in place, and filters and ranks workspace rows
 * into a new vector. Text comparison is layered: compare_bytewise gives the raw order,
 * compare_folded_text runs a lowercase pass in front of it, and compare_paths applies it component
 * by component. The sort functions chain these with other fields, where a later key counts only if
 * the earlier ones tie. They use std::stable_sort, so elements that tie on the whole chain keep
 * their incoming order.
 */
#include "quillmark/editing/list_orderings.hpp"

#include <algorithm>
#include <cctype>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

// Comparing 0 with an ordering swaps less and greater but leaves equal alone, so a tie stays a tie
// in descending order and the caller can go on to its next key.
std::strong_ordering reversed_if(std::strong_ordering order, bool descending) {
    return descending ? 0 <=> order : order;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The returned views point into path, so its characters must outlive them. "C:\docs//a/" yields
// "C:\", "docs" and "a"; an empty path yields no parts.
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // A drive ("C:" with its separator) or a root separator is the first component.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        at = path.size() > 2 && is_separator(path[2]) ? 3 : 2;
        parts.push_back(path.substr(0, at));
    } else if (!path.empty() && is_separator(path[0])) {
        // A whole run of leading separators stays in one component, so "//host/x" starts with "//"
        // and does not compare equal to "/host/x".
        at = 1;
        while (at < path.size() && is_separator(path[at])) ++at;
        parts.push_back(path.substr(0, at));
    }
    while (at < path.size()) {
        if (is_separator(path[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < path.size() && !is_separator(path[end])) ++end;
        parts.push_back(path.substr(at, end - at));
        at = end;
    }
    return parts;
}

// Trailing separators are skipped first, so "a/b/" gives "b"; a path made up only of separators
// gives an empty view.
std::string_view file_name_of(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !is_separator(path[start - 1])) --start;
    return path.substr(start, end - start);
}

}  // namespace

std::strong_ordering compare_bytewise(std::string_view a, std::string_view b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // When one text is a prefix of the other, the shorter goes first: "tab" before "table".
    if (mismatch.first == a.end() || mismatch.second == b.end()) return a.size() <=> b.size();
    // Without the unsigned casts, bytes of 0x80 and above would be negative where char is signed
    // and would sort before ASCII.
    return static_cast<unsigned char>(*mismatch.first) <=> static_cast<unsigned char>(*mismatch.second);
}

// The bytewise fallback means that only identical bytes compare equal. "Readme" and "readme" fold
// to the same text, and 'R' (0x52) then goes before 'r' (0x72).
std::strong_ordering compare_folded_text(std::string_view a, std::string_view b) {
    if (const auto folded = compare_bytewise(unicode_lower(a), unicode_lower(b)); folded != 0) return folded;
    return compare_bytewise(a, b);
}

// Comparing by component keeps a folder next to its contents: "a/b" precedes "a-b" because "a" is
// a prefix of "a-b", while a plain byte comparison would put '-' (0x2D) before '/' (0x2F).
std::strong_ordering compare_paths(std::string_view a, std::string_view b) {
    const auto x = path_parts(a);
    const auto y = path_parts(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const auto order = compare_bytewise(x[i], y[i]); order != 0) return order;
    }
    return x.size() <=> y.size();
}

void order_path_completions(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // std::move by itself moves nothing, and both arguments are evaluated before the pair is
    // built, so unicode_lower still reads the intact name. Storing the key spares a conversion per
    // comparison.
    for (std::string& name : names) keyed.emplace_back(unicode_lower(name), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (const auto order = compare_bytewise(a.first, b.first); order != 0) return order < 0;
        return compare_bytewise(a.second, b.second) < 0;
    });
    names.clear();
    for (auto& [folded, name] : keyed) names.push_back(std::move(name));
}

// The prefix test is case-sensitive and outranks the alphabet: with prefix "in", the words
// "Index", "int" and "input" end up as "input", "int", "Index".
void order_word_completions(std::vector<std::string>& words, std::string_view prefix) {
    std::stable_sort(words.begin(), words.end(), [prefix](const std::string& a, const std::string& b) {
        const bool pa = a.starts_with(prefix);
        const bool pb = b.starts_with(prefix);
        if (pa != pb) return pa;
        return compare_folded_text(a, b) < 0;
    });
}

void order_document_list_rows(std::vector<DocumentListRow>& rows, DocumentListSortKey key, bool descending) {
    std::stable_sort(rows.begin(), rows.end(), [&](const DocumentListRow& a, const DocumentListRow& b) {
        // Rows are grouped by view before the sort key is looked at, and descending does not
        // reverse the groups.
        if (a.view != b.view) return a.view < b.view;
        std::strong_ordering order = std::strong_ordering::equal;
        switch (key) {
            case DocumentListSortKey::tab_order:
                order = a.tab_position <=> b.tab_position;
                break;
            case DocumentListSortKey::name:
                order = compare_folded_text(a.name, b.name);
                break;
            case DocumentListSortKey::extension:
                order = compare_folded_text(a.extension, b.extension);
                break;
            case DocumentListSortKey::path:
                order = compare_folded_text(a.path, b.path);
                break;
        }
        // Only the chosen key is reversed; the tab position that breaks ties stays ascending in
        // both directions.
        if (order != 0) return reversed_if(order, descending) < 0;
        return a.tab_position < b.tab_position;
    });
}

void order_windows_dialog_rows(std::vector<WindowsDialogRow>& rows, WindowsDialogColumn column, bool descending) {
    std::stable_sort(rows.begin(), rows.end(), [&](const WindowsDialogRow& a, const WindowsDialogRow& b) {
        std::strong_ordering order = std::strong_ordering::equal;
        switch (column) {
            case WindowsDialogColumn::name:
                order = compare_folded_text(a.name, b.name);
                break;
            case WindowsDialogColumn::path:
                order = compare_folded_text(a.path, b.path);
                break;
            case WindowsDialogColumn::type:
                order = compare_folded_text(a.type, b.type);
                break;
            case WindowsDialogColumn::size:
                order = a.size <=> b.size;
                break;
            // Two absent times both read as 0 and tie. The has_value test keeps an absent time
            // apart from a real time of 0, and descending order moves the absent ones to the end.
            case WindowsDialogColumn::modified:
                // A document without a modified time comes before those with one.
                order = a.modified.has_value() != b.modified.has_value()
                            ? (a.modified.has_value() ? std::strong_ordering::greater : std::strong_ordering::less)
                            : a.modified.value_or(0) <=> b.modified.value_or(0);
                break;
        }
        if (order != 0) return reversed_if(order, descending) < 0;
        return a.list_position < b.list_position;
    });
}

void order_untitled_label_candidates(std::vector<UntitledLabelCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const UntitledLabelCandidate& a, const UntitledLabelCandidate& b) {
                         if (const auto order = compare_bytewise(a.default_name, b.default_name); order != 0) {
                             return order < 0;
                         }
                         if (const auto order = compare_bytewise(a.label, b.label); order != 0) return order < 0;
                         return a.position < b.position;
                     });
}

// When case is ignored, names that differ only in case keep their incoming order, since there is
// no bytewise second step as in compare_folded_text.
void order_api_keywords(std::vector<ApiKeyword>& keywords, bool ignore_case) {
    if (!ignore_case) {
        std::stable_sort(keywords.begin(), keywords.end(),
                         [](const ApiKeyword& a, const ApiKeyword& b) { return compare_bytewise(a.name, b.name) < 0; });
        return;
    }
    std::vector<std::pair<std::string, ApiKeyword>> keyed;
    keyed.reserve(keywords.size());
    for (ApiKeyword& keyword : keywords) keyed.emplace_back(unicode_lower(keyword.name), std::move(keyword));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compare_bytewise(a.first, b.first) < 0; });
    keywords.clear();
    for (auto& [folded, keyword] : keyed) keywords.push_back(std::move(keyword));
}

void order_multi_part_keywords(std::vector<MultiPartKeyword>& keywords) {
    std::stable_sort(keywords.begin(), keywords.end(), [](const MultiPartKeyword& a, const MultiPartKeyword& b) {
        for (std::size_t i = 0; i < a.parts.size() && i < b.parts.size(); ++i) {
            if (const auto order = compare_bytewise(a.parts[i], b.parts[i]); order != 0) return order < 0;
        }
        // Reached when one list of parts begins with the other: ("a") goes before ("a", "b"). For
        // equal lists, the one that does not allow newlines goes first.
        if (a.parts.size() != b.parts.size()) return a.parts.size() < b.parts.size();
        return !a.allow_newlines && b.allow_newlines;
    });
}

void order_function_list_symbols(std::vector<FunctionListSymbol>& symbols) {
    std::stable_sort(symbols.begin(), symbols.end(), [](const FunctionListSymbol& a, const FunctionListSymbol& b) {
        if (a.name_start != b.name_start) return a.name_start < b.name_start;
        if (a.name_end != b.name_end) return a.name_end < b.name_end;
        return compare_bytewise(a.kind, b.kind) < 0;
    });
}

void order_spelling_suggestions(std::vector<SpellingSuggestion>& suggestions) {
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const SpellingSuggestion& a, const SpellingSuggestion& b) {
                         if (a.distance != b.distance) return a.distance < b.distance;
                         return compare_bytewise(a.text, b.text) < 0;
                     });
}

void order_workspace_selection(std::vector<WorkspaceItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const WorkspaceItem& a, const WorkspaceItem& b) {
        if (const auto order = compare_paths(a.root, b.root); order != 0) return order < 0;
        return compare_paths(a.path, b.path) < 0;
    });
}

// An item is kept if its lowercased path contains the trimmed, lowercased filter; the root is not
// searched. An empty filter is found at position 0 and keeps every row.
std::vector<WorkspaceItem> order_workspace_filter_results(std::vector<WorkspaceItem> rows, std::string_view filter) {
    const std::string f = unicode_lower(trim_unicode(filter));
    struct Keyed {
        int rank_class;
        std::size_t position;
        std::string name;
        std::string path;
        std::string root;
        WorkspaceItem row;
    };
    std::vector<Keyed> kept;
    for (WorkspaceItem& row : rows) {
        std::string path = unicode_lower(row.path);
        const std::size_t in_path = path.find(f);
        if (in_path == std::string::npos) continue;
        std::string name = unicode_lower(file_name_of(row.path));
        const std::size_t in_name = name.find(f);
        // For the filter "main", "src/main.cpp" gets class 0, "src/domain.cpp" class 1 at position
        // 2, and "main/util.cpp" class 2 at path position 0. Positions count within the name for
        // classes 0 and 1 and within the path for class 2; comparing the class first keeps the two
        // scales from mixing.
        const int rank_class = in_name == 0 ? 0 : in_name != std::string::npos ? 1 : 2;
        const std::size_t position = rank_class == 2 ? in_path : in_name;
        // Braced initialisers run left to right, so row.root is read before row is moved into the
        // last member. The row has to stay last in the list.
        kept.push_back(
            {rank_class, position, std::move(name), std::move(path), unicode_lower(row.root), std::move(row)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank_class != b.rank_class) return a.rank_class < b.rank_class;
        if (a.position != b.position) return a.position < b.position;
        if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
        if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
        if (const auto order = compare_bytewise(a.path, b.path); order != 0) return order < 0;
        return compare_bytewise(a.root, b.root) < 0;
    });
    std::vector<WorkspaceItem> out;
    out.reserve(kept.size());
    for (Keyed& keyed : kept) out.push_back(std::move(keyed.row));
    return out;
}

}  // namespace quillmark
