/*
 * Holds the open documents, hands out their ids and remembers which one is active. Other code
 * refers to a document by id, because positions shift when documents are moved or removed. Edits
 * pass through record_document_change, which stores the text, records it in the document's history
 * and derives the dirty flag from the saved snapshot. When that history had to be trimmed,
 * trim_document_history can collapse it to the current revision and tell a listener.
 */
#include "quillmark/documents/document_manager.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace quillmark {

namespace {

// A missing name and an invalid one give the same empty result, so a bad name is dropped without
// an error.
std::optional<std::string> valid_name(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    auto validated = validate_untitled_name(*name);
    if (!validated) return std::nullopt;
    return std::move(*validated);
}

// Lets two spellings of a path compare equal: docs\a.txt and docs/a.txt both become docs/a.txt.
std::filesystem::path with_forward_separators(const std::filesystem::path& path) {
    std::string text = path.native();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// What follows the last separator of either kind.
std::string_view last_component(std::string_view text) {
    const std::size_t separator = text.find_last_of("/\\");
    return separator == std::string_view::npos ? text : text.substr(separator + 1);
}

}  // namespace

// The result is held between 1 and 255 to fit the return type: size 10 at zoom -15 gives 1, and
// 250 at zoom 10 gives 255.
std::uint8_t zoomed_font_size(std::int64_t font_size, std::int64_t zoom_level) {
    // Saturating: settings values are bounded, but the sum must never wrap.
    const std::int64_t size = zoom_level > 0 && font_size > std::numeric_limits<std::int64_t>::max() - zoom_level
                                  ? std::numeric_limits<std::int64_t>::max()
                              : zoom_level < 0 && font_size < std::numeric_limits<std::int64_t>::min() - zoom_level
                                  ? std::numeric_limits<std::int64_t>::min()
                                  : font_size + zoom_level;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(size, 1, 255));
}

// No path is set, so add_document_entry will treat the document as untitled.
DocumentContent new_document_content(TextEncoding encoding, LineEnding line_ending) {
    DocumentContent content;
    content.detection_report = metadata_detection_report();
    content.encoding = encoding;
    content.line_ending = line_ending;
    return content;
}

// Builds the entry completely, history and names included, before it joins the list. The one
// failure is running out of ids, and it is checked before anything changes.
std::expected<DocumentId, std::string> DocumentManager::add_document_entry(DocumentContent content,
                                                                           NewDocumentOptions options) {
    // Stopping at the maximum keeps the counter from wrapping round to ids already handed out.
    if (next_id_ == std::numeric_limits<DocumentId>::max()) {
        return std::unexpected(std::string(document_id_overflow_message));
    }
    DocumentEntry entry;
    entry.path = std::move(content.path);
    entry.encoding = content.encoding;
    entry.line_ending = content.line_ending;
    entry.detection_report = content.detection_report;
    entry.dirty = options.dirty;
    entry.tab_color = options.tab_color;
    entry.read_only = options.read_only;
    constexpr std::uint64_t mib = 1'048'576;
    // The division check comes before the product, which could otherwise overflow; a limit that
    // large restricts nothing. With a limit of 2, a text of 2097152 bytes or more is a large file.
    entry.large_file = options.large_file.restriction &&
                       options.large_file.size_mib <= std::numeric_limits<std::uint64_t>::max() / mib &&
                       content.text.size() >= options.large_file.size_mib * mib;
    // Large files get plain text: no language override is kept.
    if (!entry.large_file) entry.language_override = std::move(options.language_override);

    const HistorySnapshot snapshot{content.text, content.encoding, content.line_ending};
    // A text over the limit starts without a revision or a saved snapshot.
    if (content.text.size() <= history_text_limit_bytes) {
        entry.history.push_history_revision({snapshot, 0, RevisionKind::edit});
        // A document that starts dirty gets no saved snapshot, so its history reports unsaved
        // changes until one is set.
        if (!options.dirty) entry.history.set_saved(snapshot);
    }
    (void)entry.history.trim_revision_history();
    entry.text = std::move(content.text);
    if (entry.path) entry.disk_stamp = read_file_stamp(*entry.path);

    // The counter only goes up, so the id of a closed document is not given out again.
    entry.id = next_id_++;
    if (!entry.path) {
        // A creation time passed in takes precedence over the current time.
        entry.untitled.created_at_unix_seconds =
            options.untitled.created_at_unix_seconds.value_or(options.now_unix_seconds);
        entry.untitled.custom_name = valid_name(options.untitled.custom_name);
        entry.untitled.fallback_name = valid_name(options.untitled.fallback_name);
        if (!entry.untitled.fallback_name) {
            std::vector<std::optional<std::string>> taken;
            taken.reserve(documents_.size());
            for (const auto& document : documents_) taken.push_back(document.untitled.fallback_name);
            // Makes one attempt more than there are documents, so if the candidates differ, the
            // names in use cannot block them all.
            for (std::uint64_t attempt = 0; attempt <= documents_.size(); ++attempt) {
                if (auto candidate = untitled_name_candidate(entry.id, taken, attempt)) {
                    entry.untitled.fallback_name = std::move(candidate);
                    break;
                }
            }
        }
    }
    const DocumentId id = entry.id;
    documents_.push_back(std::move(entry));
    // A document opened behind the active one still becomes active when there is no other.
    if (!options.behind_active || !active_id_) active_id_ = id;
    return id;
}

// The pointer refers into documents_, so look it up again after adding, removing or moving
// documents.
DocumentEntry* DocumentManager::find_document_entry(DocumentId id) {
    const auto index = document_index(id);
    return index ? &documents_[*index] : nullptr;
}

const DocumentEntry* DocumentManager::find_document_entry(DocumentId id) const {
    const auto index = document_index(id);
    return index ? &documents_[*index] : nullptr;
}

// The remembered position is a mere hint: its range and id are checked before use, so moves and
// removals need not update it.
std::optional<std::size_t> DocumentManager::document_index(DocumentId id) const {
    // Most lookups ask for the document of the one before, or for the newest.
    if (lookup_hint_ < documents_.size() && documents_[lookup_hint_].id == id) return lookup_hint_;
    // Runs from the back, where new documents are added.
    for (std::size_t i = documents_.size(); i-- > 0;) {
        if (documents_[i].id == id) {
            lookup_hint_ = i;
            return i;
        }
    }
    return std::nullopt;
}

// Compares path texts after unifying separators and does not consult the disk, so two different
// paths to one file do not match.
std::optional<DocumentId> DocumentManager::find_document_by_path(const std::filesystem::path& path) const {
    const std::filesystem::path wanted = with_forward_separators(path);
    // A view into wanted, which has to stay alive for the whole loop.
    const std::string_view wanted_name = last_component(wanted.native());
    for (const auto& document : documents_) {
        // Equal paths end in the same name: the others are told apart without building a path.
        if (!document.path || last_component(document.path->native()) != wanted_name) continue;
        if (with_forward_separators(*document.path) == wanted) return document.id;
    }
    return std::nullopt;
}

DocumentEntry* DocumentManager::active_document_entry() {
    return active_id_ ? find_document_entry(*active_id_) : nullptr;
}

const DocumentEntry* DocumentManager::active_document_entry() const {
    return active_id_ ? find_document_entry(*active_id_) : nullptr;
}

// An unknown id is refused and the active document stays as it was.
bool DocumentManager::set_active_document(DocumentId id) {
    if (!document_index(id)) return false;
    active_id_ = id;
    return true;
}

// Choosing the encoding already in use returns false and does not mark the document dirty.
bool DocumentManager::set_document_encoding(DocumentId id, TextEncoding encoding) {
    DocumentEntry* entry = find_document_entry(id);
    if (!entry || entry->encoding == encoding) return false;
    entry->encoding = encoding;
    entry->dirty = true;
    return true;
}

// The result tells apart an unknown document, a flag that already had this value and a real
// change.
DocumentManager::DirtyUpdate DocumentManager::set_document_dirty(DocumentId id, bool dirty) {
    DocumentEntry* entry = find_document_entry(id);
    if (!entry) return {};
    const bool changed = entry->dirty != dirty;
    entry->dirty = dirty;
    return {true, changed};
}

// Updates the format and clears the dirty flag; text and history are not touched here.
void DocumentManager::mark_document_reloaded(DocumentId id, TextEncoding encoding, LineEnding line_ending) {
    if (DocumentEntry* entry = find_document_entry(id)) {
        entry->encoding = encoding;
        entry->line_ending = line_ending;
        entry->dirty = false;
    }
}

// The index must be valid. The active id is not adjusted, which is left to the caller.
DocumentEntry DocumentManager::take_document_entry_at(std::size_t index) {
    DocumentEntry entry = std::move(documents_[index]);
    documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(index));
    return entry;
}

std::optional<DocumentEntry> DocumentManager::remove_document_entry(DocumentId id) {
    const auto index = document_index(id);
    if (!index) return std::nullopt;
    DocumentEntry entry = take_document_entry_at(*index);
    // The document that moved into the gap becomes active, or the new last one if the gap was at
    // the end. Closing index 2 of three activates index 1.
    if (active_id_ == id) {
        if (documents_.empty())
            active_id_.reset();
        else
            active_id_ = documents_[std::min(*index, documents_.size() - 1)].id;
    }
    return entry;
}

// The target is the position in the finished list: moving 0 to 2 turns A, B, C, D into B, C, A, D.
// The active document is kept by id and does not change.
void DocumentManager::move_document(std::size_t from, std::size_t to) {
    if (from >= documents_.size() || to >= documents_.size() || from == to) return;
    DocumentEntry entry = std::move(documents_[from]);
    documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(from));
    documents_.insert(documents_.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
}

// Lines follow the order of the ids. Unknown ids are skipped, and so are documents without a path
// when paths are wanted, so there may be fewer lines than ids.
std::vector<std::string> selected_document_lines(const DocumentManager& manager, std::span<const DocumentId> ids,
                                                 CopiedDocumentText what) {
    std::vector<std::string> lines;
    for (const DocumentId id : ids) {
        const auto index = manager.document_index(id);
        if (!index) continue;
        const DocumentEntry& entry = manager.documents()[*index];
        if (what == CopiedDocumentText::paths) {
            if (entry.path) lines.push_back(display_path(*entry.path));
        } else {
            lines.push_back(document_display_name(entry.remote_origin, entry.path, entry.untitled, *index + 1));
        }
    }
    return lines;
}

std::string selected_document_copy_status(std::size_t count, CopiedDocumentText what) {
    const bool paths = what == CopiedDocumentText::paths;
    if (count == 0) return paths ? "Selected documents do not have saved paths" : "No document names to copy";
    return "Copied " + std::to_string(count) + " document " + (paths ? "path(s)" : "name(s)");
}

// The text is replaced and its revision number raised even while history is suspended. In that
// state nothing is recorded and the dirty flag keeps its value.
DocumentChangeOutcome record_document_change(DocumentManager& manager, DocumentId id, Rope text, std::uint64_t group) {
    DocumentChangeOutcome outcome;
    DocumentEntry* entry = manager.find_document_entry(id);
    if (!entry) return outcome;
    ++entry->text_revision;
    entry->text = std::move(text);
    outcome.dirty = entry->dirty;
    if (entry->history_suspended) return outcome;
    outcome.trim = entry->history.record_edit({entry->text, entry->encoding, entry->line_ending}, group);
    // Has to follow record_edit, because the check compares the newly recorded revision with the
    // saved one. An edit that restores the saved text thus clears the flag. If the text was too
    // large and the history was cleared, the document counts as dirty.
    const auto update = manager.set_document_dirty(id, entry->history.history_has_unsaved_changes());
    outcome.dirty = entry->dirty;
    outcome.dirty_changed = update.changed;
    return outcome;
}

// Applies the change to a copy of the text and passes the result on, so the entry is updated in
// one place.
DocumentChangeOutcome record_document_edit(DocumentManager& manager, DocumentId id, std::size_t position,
                                           std::size_t removed_bytes, std::string_view inserted, std::uint64_t group) {
    const DocumentEntry* entry = manager.find_document_entry(id);
    if (!entry) return {};
    Rope text = entry->text;
    text.replace(position, removed_bytes, inserted);
    return record_document_change(manager, id, std::move(text), group);
}

// Acts when revisions were dropped or the history was cleared; losing just checkpoints or the
// saved snapshot leaves it alone. The revisions removed by the collapse are added to the running
// report.
HistoryTrimReport trim_document_history(DocumentManager& manager, DocumentId id, HistoryTrimReport running) {
    if (running.revisions_dropped == 0 && !running.cleared) return running;
    DocumentEntry* entry = manager.find_document_entry(id);
    if (!entry) return running;
    running.revisions_dropped += entry->history.collapse_history_to_current();
    // Also called when the history was already empty, and comes last so that the listener sees the
    // collapsed state.
    if (manager.on_history_collapsed) manager.on_history_collapsed(id);
    return running;
}

}  // namespace quillmark
