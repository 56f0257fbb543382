/*
 * Checks how file monitoring is restored for reopened documents. A stored document first gets a
 * class from its saved state; once the document exists, classify_open_result confirms or changes
 * that class, adds to the shared counts and calls the switch-on callback where monitoring really
 * resumes. The counts then become the tail of a status text.
 */
#include "quillmark/files/prepared_documents.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(PreparedDocuments, StoredClassesAndTheConfirmationOnTheCreatedDocument) {
    EXPECT_EQ(stored_monitoring_class(false, true, false, false), MonitoringRestoreClass::not_requested);
    EXPECT_EQ(stored_monitoring_class(true, false, false, false), MonitoringRestoreClass::untitled);
    // Dirty is tested before missing: with both flags set the class is dirty, and only a document
    // that is not dirty can be missing.
    EXPECT_EQ(stored_monitoring_class(true, true, true, true), MonitoringRestoreClass::dirty);
    EXPECT_EQ(stored_monitoring_class(true, true, false, true), MonitoringRestoreClass::missing);
    EXPECT_EQ(stored_monitoring_class(true, true, false, false), MonitoringRestoreClass::restore);

    DocumentManager manager;
    DocumentContent content;
    content.path = "/tmp/watched.log";
    const DocumentId id = manager.add_document_entry(content, {}).value();
    MonitoringRestoreCounts counts;
    std::vector<DocumentId> switched;
    const auto switch_on = [&](DocumentId d) { switched.push_back(d); };
    // No disk stamp: the file could not be read when the document was created.
    classify_open_result(manager, ReadOnlyPolicy::none, id, MonitoringRestoreClass::restore, counts, switch_on);
    manager.find_document_entry(id)->disk_stamp = FileStamp{1, 2};
    manager.find_document_entry(id)->read_only = true;
    classify_open_result(manager, ReadOnlyPolicy::none, id, MonitoringRestoreClass::restore, counts, switch_on);
    classify_open_result(manager, ReadOnlyPolicy::read_only_by_default, id, MonitoringRestoreClass::restore, counts,
                         switch_on);
    classify_open_result(manager, ReadOnlyPolicy::none, id, MonitoringRestoreClass::dirty, counts, switch_on);
    classify_open_result(manager, ReadOnlyPolicy::none, 999, MonitoringRestoreClass::restore, counts, switch_on);
    // The counts add up over all calls on the same object.
    EXPECT_EQ(counts, (MonitoringRestoreCounts{1, 0, 1, 1, 1}));
    EXPECT_EQ(switched, std::vector<DocumentId>{id});
}

TEST(PreparedDocuments, BatchSummaryForms) {
    EXPECT_EQ(format_open_batch_summary({}), "");
    EXPECT_EQ(format_open_batch_summary({1, 0, 0, 0, 0}), " \u00B7 Monitoring restored for 1 tab");
    // The skipped total is the sum of the classes, here 1 + 1 = 2, and classes with a count of
    // zero are not listed.
    EXPECT_EQ(format_open_batch_summary({2, 0, 1, 1, 0}),
              " \u00B7 Monitoring restored for 2 tabs; skipped 2 tabs (1 dirty, 1 missing)");
    EXPECT_EQ(format_open_batch_summary({0, 1, 0, 0, 0}), " \u00B7 Monitoring not restored for 1 tab (1 untitled)");
    EXPECT_EQ(format_open_batch_summary({0, 0, 0, 0, 3}), " \u00B7 Monitoring not restored for 3 tabs (3 read-only)");
}

}  // namespace
}  // namespace quillmark
