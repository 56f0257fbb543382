// Documents created in a row by a session or recovery restore: whether each gets its Monitoring
// mode back, the counts of why not, and the tail of the batch's summary. A document regains
// Monitoring only when it has a path, no unsaved changes, a readable file and is not read-only on
// its own (the launch's full read-only policy does not count). Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/files/open_options.hpp"

namespace quillmark {

enum class MonitoringRestoreClass : std::uint8_t {
    untitled = 0,
    dirty = 1,
    missing = 2,
    read_only = 3,
    not_requested = 254,
    restore = 255,
};

struct MonitoringRestoreCounts {
    std::uint64_t restored = 0;
    std::uint64_t untitled = 0;
    std::uint64_t dirty = 0;
    std::uint64_t missing = 0;
    std::uint64_t read_only = 0;
    friend bool operator==(const MonitoringRestoreCounts&, const MonitoringRestoreCounts&) = default;
};

// The class of a stored document before it is created: from its stored state, and whether its
// file could be read again.
[[nodiscard]] MonitoringRestoreClass stored_monitoring_class(bool monitoring, bool has_path, bool dirty,
                                                             bool read_failed);

// Confirms or refuses Monitoring for a created document and counts the outcome; `switch_on`
// turns Monitoring and read-only mode on for a document that qualifies.
void classify_open_result(DocumentManager& manager, ReadOnlyPolicy policy, DocumentId id,
                          MonitoringRestoreClass monitoring_class, MonitoringRestoreCounts& counts,
                          const std::function<void(DocumentId)>& switch_on);

// " · Monitoring restored for 2 tabs; skipped 2 tabs (1 dirty, 1 missing)", or empty.
[[nodiscard]] std::string format_open_batch_summary(const MonitoringRestoreCounts& counts);

}  // namespace quillmark
