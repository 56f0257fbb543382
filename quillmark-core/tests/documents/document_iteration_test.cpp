/*
 * Checks listing, naming, pinning and close rules over documents and tabs held in plain vectors,
 * with no manager behind them.
 */
#include "quillmark/documents/document_iteration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

DocumentEntry entry(DocumentId id, bool dirty, std::optional<std::string> path = std::nullopt,
                    std::optional<std::string> fallback = std::nullopt, std::string_view text = "") {
    DocumentEntry document;
    document.id = id;
    document.dirty = dirty;
    if (path) document.path = *path;
    document.untitled.fallback_name = std::move(fallback);
    document.text = Rope(text);
    return document;
}

TEST(DocumentIteration, ModifiedAndOtherDocuments) {
    const std::vector<DocumentEntry> documents{entry(3, true, "/a/x.txt"), entry(5, false), entry(7, true)};
    // Document 7 has neither path nor fallback name and is called "new 3" after its place in the
    // list, not its id.
    EXPECT_EQ(modified_documents(documents), (std::vector<NamedDocument>{{3, "x.txt"}, {7, "new 3"}}));
    EXPECT_EQ(modified_document_ids(documents), (std::vector<DocumentId>{3, 7}));
    EXPECT_EQ(other_documents_with_positions(documents, 5), (std::vector<NamedDocument>{{3, "x.txt"}, {7, "new 3"}}));
    EXPECT_TRUE(modified_documents(std::vector<DocumentEntry>{entry(1, false)}).empty());
}

TEST(DocumentIteration, UntitledNames) {
    const std::vector<DocumentEntry> documents{entry(1, false, std::nullopt, "new 1", "  \t hello   world\nsecond"),
                                               entry(7, false, std::nullopt, std::nullopt, " \x01\n"),
                                               entry(8, false, "/f.txt")};
    // The first line loses its outer blanks and inner runs shrink to one space. A line with
    // nothing printable gives way to the fallback, here "new 7" from the id, and a document with a
    // path is left out.
    EXPECT_EQ(untitled_names(documents, FirstLineNames::on),
              (std::vector<UntitledName>{{"hello world", 1, "new 1"}, {"new 7", 7, "new 7"}}));
    EXPECT_EQ(untitled_names(documents, FirstLineNames::off)[0].name, "new 1");
}

TEST(DocumentIteration, PinGroupAndCloseRules) {
    const SplitView view{std::nullopt, {4, 5, 6}, {4, 5}};
    // Tabs 4 and 5 are pinned, so the first unpinned tab is at index 2.
    EXPECT_EQ(first_tab_with_pin_state(view, false), 2u);
    EXPECT_EQ(first_tab_with_pin_state(view, true), 0u);
    EXPECT_EQ(first_tab_with_pin_state(SplitView{std::nullopt, {4}, {4}}, false), std::nullopt);
    // Around position 2 of five, rule 0 selects the others, 2 those before and 3 those after; 9
    // selects every position, the reference included.
    EXPECT_EQ(positions_matching_close_rule(5, 2, 0), (std::vector<std::size_t>{0, 1, 3, 4}));
    EXPECT_EQ(positions_matching_close_rule(5, 2, 2), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(positions_matching_close_rule(5, 2, 3), (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(positions_matching_close_rule(3, 1, 9), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace quillmark
