/*
 * Sorts opened documents by whether their monitoring can be restored and turns the tallies into a
 * piece of summary text. A first class comes from stored flags alone; a class of restore is then
 * checked again against the live document, while the others are counted as they stand. Tallies add
 * up over all calls that share one counts object, so the summary belongs after the last of them.
 */
#include "quillmark/files/prepared_documents.hpp"

#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quillmark {

namespace {

std::string tabs(std::uint64_t count) { return fmt::format("{} tab{}", count, count == 1 ? "" : "s"); }

}  // namespace

// The first obstacle found names the class: a document that is both dirty and unreadable counts as
// dirty.
MonitoringRestoreClass stored_monitoring_class(bool monitoring, bool has_path, bool dirty, bool read_failed) {
    if (!monitoring) return MonitoringRestoreClass::not_requested;
    if (!has_path) return MonitoringRestoreClass::untitled;
    if (dirty) return MonitoringRestoreClass::dirty;
    if (read_failed) return MonitoringRestoreClass::missing;
    return MonitoringRestoreClass::restore;
}

void classify_open_result(DocumentManager& manager, ReadOnlyPolicy policy, DocumentId id,
                          MonitoringRestoreClass monitoring_class, MonitoringRestoreCounts& counts,
                          const std::function<void(DocumentId)>& switch_on) {
    if (monitoring_class == MonitoringRestoreClass::restore) {
        DocumentEntry* entry = manager.find_document_entry(id);
        // A document the manager no longer knows is counted neither as restored nor as skipped.
        if (entry == nullptr) return;
        if (!entry->path) {
            monitoring_class = MonitoringRestoreClass::untitled;
        } else if (entry->dirty) {
            monitoring_class = MonitoringRestoreClass::dirty;
        } else if (!entry->disk_stamp) {
            // Without a disk stamp there is no known file state to monitor from, so the document
            // counts as missing.
            monitoring_class = MonitoringRestoreClass::missing;
        } else if (entry->read_only && policy != ReadOnlyPolicy::read_only_by_default) {
            // Under read_only_by_default the read-only flag does not stand in the way of
            // monitoring; under any other policy it does.
            monitoring_class = MonitoringRestoreClass::read_only;
        } else {
            // The document counts as restored even when no callback was given.
            if (switch_on) switch_on(id);
            ++counts.restored;
            return;
        }
    }
    switch (monitoring_class) {
        case MonitoringRestoreClass::untitled:
            ++counts.untitled;
            break;
        case MonitoringRestoreClass::dirty:
            ++counts.dirty;
            break;
        case MonitoringRestoreClass::missing:
            ++counts.missing;
            break;
        case MonitoringRestoreClass::read_only:
            ++counts.read_only;
            break;
        // Takes not_requested, which leaves no trace in the summary. The class restore cannot
        // arrive here, since the block above either returns or replaces it.
        default:
            break;
    }
}

// Gives an empty string when nothing was counted. Two restored, one dirty and one missing give " ·
// Monitoring restored for 2 tabs; skipped 2 tabs (1 dirty, 1 missing)"; the leading separator lets
// the text follow other text directly.
std::string format_open_batch_summary(const MonitoringRestoreCounts& counts) {
    const std::uint64_t skipped = counts.untitled + counts.dirty + counts.missing + counts.read_only;
    if (counts.restored == 0 && skipped == 0) return {};
    std::vector<std::string> parts;
    if (counts.untitled != 0) parts.push_back(fmt::format("{} untitled", counts.untitled));
    if (counts.dirty != 0) parts.push_back(fmt::format("{} dirty", counts.dirty));
    if (counts.missing != 0) parts.push_back(fmt::format("{} missing", counts.missing));
    if (counts.read_only != 0) parts.push_back(fmt::format("{} read-only", counts.read_only));
    const std::string list = fmt::format("{}", fmt::join(parts, ", "));
    if (skipped == 0) return " \u00B7 Monitoring restored for " + tabs(counts.restored);
    if (counts.restored != 0) {
        return " \u00B7 Monitoring restored for " + tabs(counts.restored) + "; skipped " + tabs(skipped) + " (" + list +
               ")";
    }
    return " \u00B7 Monitoring not restored for " + tabs(skipped) + " (" + list + ")";
}

}  // namespace quillmark
