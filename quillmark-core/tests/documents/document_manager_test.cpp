/*
 * Checks the document manager's bookkeeping: ids, names for untitled documents, the active
 * document, and the flags, encoding and history an entry carries. Small helpers add documents
 * through add_document_entry, and the tests then read entries back by id. Ids are handed out in
 * order of adding, which is why many cases use plain numbers such as 1 and 2. The last test
 * follows changes from the manager into the history and back into the dirty flag.
 */
#include "quillmark/documents/document_manager.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

DocumentId add_untitled(DocumentManager& manager, std::optional<std::string> fallback = std::nullopt,
                        std::optional<std::string> custom = std::nullopt) {
    NewDocumentOptions options;
    options.untitled.fallback_name = std::move(fallback);
    options.untitled.custom_name = std::move(custom);
    options.now_unix_seconds = 1'700'000'000;
    // The result is dereferenced unchecked, so this helper is only for managers that still have an
    // id to give.
    return *manager.add_document_entry({}, options);
}

DocumentId add_file(DocumentManager& manager, const std::filesystem::path& path, std::string_view text = "") {
    DocumentContent content;
    content.text = Rope(text);
    content.path = path;
    NewDocumentOptions options;
    // Given on purpose: an entry with a path must drop its untitled metadata, and an unset
    // fallback would not show that.
    options.untitled.fallback_name = "ignored";
    return *manager.add_document_entry(std::move(content), options);
}

std::vector<std::string> fallback_names(const DocumentManager& manager) {
    std::vector<std::string> names;
    for (const auto& document : manager.documents()) names.push_back(document.untitled.fallback_name.value_or("-"));
    return names;
}

TEST(DocumentManager, IdsAndGeneratedNames) {
    DocumentManager manager;
    EXPECT_EQ(add_file(manager, "/tmp/a.txt"), 1u);
    EXPECT_EQ(add_file(manager, "/tmp/b.txt"), 2u);
    EXPECT_EQ(add_untitled(manager), 3u);
    // Files use up ids as well, so the first untitled document is "new 3", named after its id.
    EXPECT_EQ(manager.find_document_entry(3)->untitled.fallback_name, "new 3");
    EXPECT_EQ(manager.find_document_entry(3)->untitled.created_at_unix_seconds, 1'700'000'000);
    // A document with a path never keeps untitled metadata.
    EXPECT_EQ(manager.find_document_entry(1)->untitled, UntitledDocumentMetadata{});
    // The document added last is the active one.
    EXPECT_EQ(manager.active_id(), 3u);
}

TEST(DocumentManager, CopiedNamesAndPathsOfSelectedDocuments) {
    DocumentManager manager;
    const DocumentId a = add_file(manager, "/tmp/a.txt");
    const DocumentId untitled = add_untitled(manager, std::nullopt, "Notes");
    const DocumentId b = add_file(manager, "/tmp/b.txt");
    // Deliberately not in the order of adding: the lines follow the selection. 99 does not exist
    // and is skipped, and the untitled document yields a name but no path.
    const std::vector<DocumentId> ids{b, untitled, a, 99};
    const auto names = selected_document_lines(manager, ids, CopiedDocumentText::names);
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "Notes", "a.txt"}));
    const auto paths = selected_document_lines(manager, ids, CopiedDocumentText::paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/b.txt", "/tmp/a.txt"}));
    EXPECT_EQ(selected_document_copy_status(paths.size(), CopiedDocumentText::paths), "Copied 2 document path(s)");
    EXPECT_EQ(selected_document_copy_status(3, CopiedDocumentText::names), "Copied 3 document name(s)");
    const std::vector<DocumentId> only_untitled{untitled};
    EXPECT_TRUE(selected_document_lines(manager, only_untitled, CopiedDocumentText::paths).empty());
    EXPECT_EQ(selected_document_copy_status(0, CopiedDocumentText::paths),
              "Selected documents do not have saved paths");
    EXPECT_EQ(selected_document_copy_status(0, CopiedDocumentText::names), "No document names to copy");
}

TEST(DocumentManager, NewDocumentTakesThePreferredEncodingAndACleanHistory) {
    DocumentManager manager;
    const DocumentId id =
        *manager.add_document_entry(new_document_content(TextEncoding::utf16_le, LineEnding::cr_lf), {});
    const DocumentEntry& entry = *manager.find_document_entry(id);
    EXPECT_EQ(entry.encoding, TextEncoding::utf16_le);
    EXPECT_EQ(entry.line_ending, LineEnding::cr_lf);
    // No bytes were read to find the encoding, so the report names the metadata as its source and
    // counts 0 sampled bytes.
    EXPECT_EQ(entry.detection_report, metadata_detection_report());
    EXPECT_EQ(describe_detection_report(*entry.detection_report),
              "certain confidence; new or restored document metadata; sampled 0 byte(s), 0 non-ASCII");
    EXPECT_FALSE(entry.history.history_has_unsaved_changes());
}

TEST(DocumentManager, ZoomedFontSizeStaysWithinLimits) {
    // 8 - 10 = -2 is raised to 1, and 200 + 60 = 260 is cut to 255.
    EXPECT_EQ(zoomed_font_size(8, -10), 1);
    EXPECT_EQ(zoomed_font_size(200, 60), 255);
    EXPECT_EQ(zoomed_font_size(11, 3), 14);
    // Adding 5 to the largest 64-bit value would overflow; the result must still be the upper
    // limit.
    EXPECT_EQ(zoomed_font_size(std::numeric_limits<std::int64_t>::max(), 5), 255);
}

TEST(DocumentManager, RestoredNamesPushGeneratedNamesAside) {
    DocumentManager manager;
    EXPECT_EQ(add_untitled(manager, "new 3"), 1u);
    EXPECT_EQ(add_untitled(manager, "new 4"), 2u);
    // Id 3 would give "new 3", but that and "new 4" are taken by the restored entries, so the
    // number climbs to 5.
    EXPECT_EQ(add_untitled(manager), 3u);
    EXPECT_EQ(fallback_names(manager), (std::vector<std::string>{"new 3", "new 4", "new 5"}));
}

TEST(DocumentManager, InvalidUntitledNamesAreDropped) {
    DocumentManager manager;
    // The empty fallback is replaced by the generated "new 1", while the custom name is only
    // trimmed.
    add_untitled(manager, "", "  Notes  ");
    // A line break rules out the fallback, and 129 characters are too long for the custom name,
    // which is left unset instead of being cut.
    add_untitled(manager, "two\nlines", std::string(129, 'x'));
    EXPECT_EQ(fallback_names(manager), (std::vector<std::string>{"new 1", "new 2"}));
    EXPECT_EQ(manager.find_document_entry(1)->untitled.custom_name, "Notes");
    EXPECT_EQ(manager.find_document_entry(2)->untitled.custom_name, std::nullopt);
}

TEST(DocumentManager, IdOverflowIsRefused) {
    // Starts the ids at the largest value less one. That one is still handed out; the next request
    // is refused and adds no entry.
    DocumentManager manager(std::numeric_limits<DocumentId>::max() - 1);
    EXPECT_EQ(add_untitled(manager), std::numeric_limits<DocumentId>::max() - 1);
    const auto refused = manager.add_document_entry({}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "document ID overflow");
    EXPECT_EQ(manager.documents().size(), 1u);
}

TEST(DocumentManager, HistoryStartsWithTheTextUpTo32MiB) {
    struct Case {
        std::size_t bytes;
        bool dirty;
        bool revision;
        bool saved;
    };
    // Text of exactly the limit still gets a first revision, one byte more gets no history at all.
    // The dirty document has a revision but no saved state, since its text matches nothing that
    // was saved.
    for (const auto& c : {Case{history_text_limit_bytes, false, true, true},
                          Case{history_text_limit_bytes + 1, false, false, false}, Case{10, true, true, false}}) {
        DocumentManager manager;
        DocumentContent content;
        content.text = Rope(std::string(c.bytes, 'a'));
        NewDocumentOptions options;
        options.dirty = c.dirty;
        const DocumentId id = *manager.add_document_entry(std::move(content), options);
        const DocumentEntry& entry = *manager.find_document_entry(id);
        EXPECT_EQ(entry.history.current_revision() != nullptr, c.revision) << c.bytes;
        EXPECT_EQ(entry.history.saved().has_value(), c.saved) << c.bytes;
        EXPECT_EQ(entry.dirty, c.dirty);
    }
}

TEST(DocumentManager, LargeFileMode) {
    struct Case {
        LargeFilePolicy policy;
        std::size_t bytes;
        bool large;
    };
    // The second policy value is a threshold in MiB and is inclusive: 1,048,576 bytes are large at
    // 1, one byte less is not. At 0 even an empty text is large, and with the policy off 10 bytes
    // over a threshold of 0 are not.
    for (const auto& c : {Case{{true, 0}, 0, true}, Case{{true, 1}, 1'048'575, false}, Case{{true, 1}, 1'048'576, true},
                          Case{{false, 0}, 10, false}}) {
        DocumentManager manager;
        DocumentContent content;
        content.text = Rope(std::string(c.bytes, 'a'));
        NewDocumentOptions options;
        options.large_file = c.policy;
        options.language_override = "Python";
        const DocumentId id = *manager.add_document_entry(std::move(content), options);
        EXPECT_EQ(manager.find_document_entry(id)->large_file, c.large) << c.bytes;
        EXPECT_EQ(manager.find_document_entry(id)->language_override.has_value(), !c.large);
    }
}

TEST(DocumentManager, RemovalActivatesTheNeighbour) {
    struct Case {
        std::string name;
        DocumentId active;
        DocumentId removed;
        std::optional<DocumentId> expected;
    };
    // Removing the active document activates the one after it, or the one before when it was last.
    // Removing another or an unknown id leaves the active one alone.
    for (const auto& c : {Case{"active in the middle", 2, 2, 3}, Case{"active last", 3, 3, 2},
                          Case{"other document", 1, 3, 1}, Case{"unknown id", 2, 9, 2}}) {
        SCOPED_TRACE(c.name);
        DocumentManager manager;
        for (int i = 0; i < 3; ++i) add_untitled(manager);
        ASSERT_TRUE(manager.set_active_document(c.active));
        const auto removed = manager.remove_document_entry(c.removed);
        EXPECT_EQ(removed.has_value(), c.removed <= 3);
        EXPECT_EQ(manager.active_id(), c.expected);
    }
    DocumentManager single;
    add_untitled(single);
    ASSERT_TRUE(single.remove_document_entry(1));
    EXPECT_EQ(single.active_id(), std::nullopt);
    EXPECT_EQ(single.active_document_entry(), nullptr);
}

TEST(DocumentManager, SettersAndLookups) {
    testing::ScratchDir scratch;
    const auto path = scratch.write("doc.txt", "12345");
    DocumentManager manager;
    const DocumentId id = add_file(manager, path);
    ASSERT_TRUE(manager.find_document_entry(id)->disk_stamp);
    EXPECT_EQ(manager.find_document_entry(id)->disk_stamp->size, 5u);
    EXPECT_EQ(manager.find_document_by_path(path), id);
    EXPECT_EQ(manager.find_document_by_path(path.string() + "x"), std::nullopt);
    add_file(manager, "/tmp/Dir\\Name.txt");
    // A backslash in the stored path matches a slash in the lookup, but letter case must agree.
    EXPECT_EQ(manager.find_document_by_path("/tmp/Dir/Name.txt"), 2u);
    EXPECT_EQ(manager.find_document_by_path("/tmp/dir/name.txt"), std::nullopt);

    EXPECT_FALSE(manager.set_active_document(77));
    EXPECT_EQ(manager.active_id(), 2u);
    // Setting the encoding it already has is no change; a different one marks the document dirty.
    EXPECT_FALSE(manager.set_document_encoding(id, TextEncoding::utf8));
    EXPECT_TRUE(manager.set_document_encoding(id, TextEncoding::windows1252));
    EXPECT_TRUE(manager.find_document_entry(id)->dirty);
    EXPECT_FALSE(manager.set_document_encoding(77, TextEncoding::utf8));
    EXPECT_EQ(manager.set_document_dirty(id, true).changed, false);
    EXPECT_EQ(manager.set_document_dirty(id, false).changed, true);
    EXPECT_EQ(manager.set_document_dirty(77, false).exists, false);
    manager.set_document_dirty(id, true);
    manager.mark_document_reloaded(id, TextEncoding::koi8_u, LineEnding::cr);
    EXPECT_FALSE(manager.find_document_entry(id)->dirty);
    EXPECT_EQ(manager.find_document_entry(id)->encoding, TextEncoding::koi8_u);
    // Taken by index, not by id; the entry is handed out and document 2 moves to the front.
    EXPECT_EQ(manager.take_document_entry_at(0).id, id);
    EXPECT_EQ(manager.documents().front().id, 2u);
}

TEST(DocumentManager, ChangesKeepTheDirtyFlagAndTrimsKeepTheSavedState) {
    DocumentManager manager;
    DocumentContent content;
    content.text = Rope("abc");
    const DocumentId id = *manager.add_document_entry(std::move(content), {});
    auto outcome = record_document_change(manager, id, Rope("abcd"), 1);
    EXPECT_TRUE(outcome.dirty);
    EXPECT_TRUE(outcome.dirty_changed);
    // Group 0 folds this into the typing run of group 1, and the text equals the saved "abc"
    // again.
    outcome = record_document_change(manager, id, Rope("abc"), 0);
    EXPECT_FALSE(outcome.dirty);
    EXPECT_TRUE(outcome.dirty_changed);
    EXPECT_EQ(manager.find_document_entry(id)->text_revision, 2u);

    HistoryTrimReport running;
    // 300 separate groups exceed the revision limit, so early revisions are dropped, the first
    // "abc" among them.
    for (std::uint64_t group = 1; group <= 300; ++group) {
        running += record_document_change(manager, id, Rope("v" + std::to_string(group)), group).trim;
    }
    EXPECT_GT(running.revisions_dropped, 0u);
    // Takes the summed reports and leaves just the current revision; the saved "abc" survives, so
    // typing it again is clean.
    running = trim_document_history(manager, id, running);
    EXPECT_EQ(manager.find_document_entry(id)->history.revision_count(), 1u);
    EXPECT_EQ(record_document_change(manager, id, Rope("abc"), 400).dirty, false);

    // Edits as the editor reports them.
    EXPECT_TRUE(record_document_edit(manager, id, 1, 1, "X", 401).dirty);
    // Offset 1, one byte removed, "X" inserted: "abc" becomes "aXc".
    EXPECT_EQ(manager.find_document_entry(id)->text.to_string(), "aXc");
    EXPECT_FALSE(record_document_edit(manager, id, 1, 1, "b", 0).dirty);
    EXPECT_EQ(record_document_edit(manager, 99, 0, 0, "x", 1).dirty_changed, false);

    // Suspended history: the text follows, the flag stays.
    manager.find_document_entry(id)->history_suspended = true;
    outcome = record_document_change(manager, id, Rope("reloaded"), 0);
    EXPECT_FALSE(outcome.dirty);
    EXPECT_EQ(manager.find_document_entry(id)->text.to_string(), "reloaded");
    // For an unknown id the passed count of dropped revisions comes back as it was.
    EXPECT_EQ(trim_document_history(manager, 99, HistoryTrimReport{1, 0, false, false}).revisions_dropped, 1u);
}

}  // namespace
}  // namespace quillmark
