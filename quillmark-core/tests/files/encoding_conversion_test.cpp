/*
 * Drives the active document through encoding conversions on a scripted host and checks what each
 * leaves behind: status text, dirty flag, recorded encoding and error box. A second group checks
 * the messages for trimmed undo history.
 */
#include "quillmark/files/encoding_conversion.hpp"

#include <gtest/gtest.h>

#include "scripted_host.hpp"

namespace quillmark {
namespace {

using testing::ScriptedHost;

TEST(EncodingConversion, ConvertsChecksAndUndoesToCleanness) {
    ScriptedHost host;
    const DocumentId id = host.add("/tmp/x.txt", "price 5\xE2\x82\xAC");
    convert_active_document_encoding(host, TextEncoding::utf8);
    EXPECT_EQ(host.last_status(), "Document already uses UTF-8");

    // The euro sign exists in Windows-1252, so this conversion succeeds. The text still reads back
    // as the same UTF-8 bytes, while the recorded encoding and the dirty flag change.
    convert_active_document_encoding(host, TextEncoding::windows1252);
    EXPECT_EQ(host.last_status(), "Converted encoding to Windows-1252");
    const DocumentEntry& entry = *host.manager.find_document_entry(id);
    EXPECT_TRUE(entry.dirty);
    EXPECT_EQ(entry.encoding, TextEncoding::windows1252);
    EXPECT_EQ(entry.text.to_string(), "price 5\xE2\x82\xAC");

    // Back to the saved encoding: clean again.
    convert_active_document_encoding(host, TextEncoding::utf8);
    EXPECT_FALSE(host.manager.find_document_entry(id)->dirty);

    // U+0436, a Cyrillic letter, has no Windows-1252 code, so the conversion must fail and leave
    // this new active document as UTF-8.
    host.add(std::nullopt, "\xD0\xB6");
    convert_active_document_encoding(host, TextEncoding::windows1252);
    EXPECT_TRUE(host.last_status().starts_with("Encoding conversion failed: "));
    EXPECT_EQ(host.error_boxes.back().first, "Could not convert encoding");
    EXPECT_EQ(host.manager.active_document_entry()->encoding, TextEncoding::utf8);
}

TEST(EncodingConversion, HistoryTrimTexts) {
    EXPECT_EQ(*history_trim_text({1, 2, false, false}), "History memory limit pruned 1 entry and 2 checkpoints");
    EXPECT_EQ(*history_trim_text({3, 1, false, false}), "History memory limit pruned 3 entries and 1 checkpoint");
    // Only one message comes out: the first flag outranks the counts 3 and 1, and the second flag
    // outranks the first.
    EXPECT_EQ(*history_trim_text({3, 1, true, false}), "History memory limit dropped the saved-state snapshot");
    EXPECT_EQ(*history_trim_text({0, 0, true, true}),
              "History and checkpoints were cleared because the document exceeds the snapshot limit");
    EXPECT_FALSE(history_trim_text({}));
}

}  // namespace
}  // namespace quillmark
