/*
 * Checks how tab labels are made unique, shortened, marked and measured. The labels of untitled
 * documents depend on the other open documents, so the label functions take the whole list and an
 * id. The entries are built by hand, without a manager, which lets the cases use clashing names
 * and missing fallbacks. Labels are asked for one by one and for the whole bar at once, and both
 * ways must agree.
 */
#include "quillmark/documents/tab_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmark/base/utf8.hpp"

namespace quillmark {
namespace {

DocumentEntry untitled(DocumentId id, std::optional<std::string> fallback,
                       std::optional<std::string> custom = std::nullopt, std::string_view text = "") {
    DocumentEntry entry;
    entry.id = id;
    entry.untitled.fallback_name = std::move(fallback);
    entry.untitled.custom_name = std::move(custom);
    entry.text = Rope(text);
    return entry;
}

DocumentEntry file(DocumentId id, std::string path) {
    DocumentEntry entry;
    entry.id = id;
    entry.path = std::move(path);
    return entry;
}

// Asks for each label separately, which gives the result to compare with the call that makes them
// all together.
std::vector<std::string> labels(const std::vector<DocumentEntry>& documents,
                                FirstLineNames first_line = FirstLineNames::off) {
    std::vector<std::string> out;
    for (const auto& document : documents) out.push_back(document_tab_label(documents, document.id, first_line));
    return out;
}

TEST(DocumentTabLabel, UntitledLabelsAreUnique) {
    struct Case {
        std::string name;
        std::vector<DocumentEntry> documents;
        std::vector<std::string> expected;
    };
    // Clashing names first get their fallback name in parentheses, and a counter follows if that
    // is taken as well. In the second case "Notes (new 2)" is already the custom name of document
    // 1, so document 2 becomes "Notes (new 2) (2)". Files with equal names stay equal, and an
    // untitled document without a fallback is named after its id.
    for (const auto& c : std::vector<Case>{
             {"custom names told apart by base",
              {untitled(1, "new 1"), untitled(2, "new 2", "Notes"), untitled(3, "new 3", "Notes")},
              {"new 1", "Notes (new 2)", "Notes (new 3)"}},
             {"proposed label taken",
              {untitled(1, "new 1", "Notes (new 2)"), untitled(2, "new 2", "Notes"), untitled(3, "new 3", "Notes")},
              {"Notes (new 2)", "Notes (new 2) (2)", "Notes (new 3)"}},
             {"same fallback twice",
              {untitled(1, "new 1"), untitled(2, "new 1")},
              {"new 1 (new 1)", "new 1 (new 1) (2)"}},
             {"files keep their names",
              {file(1, "/a/readme.txt"), file(2, "/b/readme.txt"), untitled(3, std::nullopt)},
              {"readme.txt", "readme.txt", "new 3"}},
         }) {
        EXPECT_EQ(labels(c.documents), c.expected) << c.name;
        // The whole bar's labels at once are the same.
        EXPECT_EQ(document_tab_labels(c.documents, FirstLineNames::off), c.expected) << c.name;
    }
    DocumentEntry remote;
    remote.id = 4;
    remote.remote_origin = RemoteFileOrigin{.profile = SftpProfile{.host = "example.org", .root = "/srv"},
                                            .relative_name = "site/index.html"};
    EXPECT_EQ(document_tab_label(std::vector<DocumentEntry>{remote}, 4, FirstLineNames::off), "index.html");
    EXPECT_EQ(document_tab_label(std::vector<DocumentEntry>{remote}, 5, FirstLineNames::off), "Missing");
}

TEST(DocumentTabLabel, FirstLineNames) {
    // Inside the line a tab becomes a space, and the ends are trimmed. A custom name wins over the
    // first line, and a line of blanks and control characters falls back to "new 3".
    const std::vector<DocumentEntry> documents{untitled(1, "new 1", std::nullopt, "  Hello,\tworld  \r\nnext"),
                                               untitled(2, "new 2", "Custom", "First line"),
                                               untitled(3, "new 3", std::nullopt, " \t\x01\n text")};
    EXPECT_EQ(labels(documents, FirstLineNames::on), (std::vector<std::string>{"Hello, world", "Custom", "new 3"}));
    EXPECT_EQ(labels(documents, FirstLineNames::off), (std::vector<std::string>{"new 1", "Custom", "new 3"}));
    EXPECT_EQ(document_tab_labels(documents, FirstLineNames::on), labels(documents, FirstLineNames::on));

    EXPECT_EQ(first_line_name(Rope(std::string(200, 'x'))), std::string(128, 'x'));
    // With 127 characters held and a space pending, the space is dropped.
    EXPECT_EQ(first_line_name(Rope(std::string(127, 'x') + " yz")), std::string(127, 'x') + "y");
    // The search for a name gives up within a long run of blanks, so text after 4096 spaces is not
    // found.
    EXPECT_EQ(first_line_name(Rope(std::string(4096, ' ') + "late")), std::nullopt);
    // An empty first line gives no name; the second line is not tried.
    EXPECT_EQ(first_line_name(Rope("\nsecond")), std::nullopt);
    // DEL and the two-byte control character U+0085 together become a single space.
    EXPECT_EQ(first_line_name(Rope("a\x7F\xC2\x85"
                                   "b")),
              "a b");
}

TEST(TabLabelText, CutsAndMarks) {
    std::vector<DocumentEntry> documents{untitled(1, std::string(20, 'a')), untitled(2, std::string(8, 'b'))};
    // A limit of 0 is raised to 8, and the ellipsis counts towards it: seven letters and the mark
    // make eight characters. A name of exactly eight is left whole.
    EXPECT_EQ(tab_label_text(documents, 1, false, 0, FirstLineNames::off), std::string(7, 'a') + "…");
    EXPECT_EQ(tab_label_text(documents, 1, false, 500, FirstLineNames::off), std::string(20, 'a'));
    EXPECT_EQ(tab_label_text(documents, 2, false, 8, FirstLineNames::off), std::string(8, 'b'));
    documents[1].dirty = true;
    documents[1].read_only = true;
    // The marks come after the shortening and are not counted, so a limit of 5 still leaves all
    // eight letters.
    EXPECT_EQ(tab_label_text(documents, 2, true, 5, FirstLineNames::off), std::string(8, 'b') + " * [RO] 📌");
    EXPECT_EQ(tab_label_text(documents, 9, true, 5, FirstLineNames::off), "Missing");
    // A document that is not in the list is measured too, rather than reported as an error.
    EXPECT_EQ(document_tab_width(documents, 9, false, 16, FirstLineNames::off), 104.0);
    documents[0].untitled.fallback_name = std::string(300, 'c');
    documents[0].dirty = true;
    documents[0].read_only = true;
    EXPECT_EQ(document_tab_width(documents, 1, true, 128, FirstLineNames::off), 1077.5);
    EXPECT_EQ(tab_count_text(1), "1 tab");
    EXPECT_EQ(tab_count_text(0), "0 tabs");
    EXPECT_EQ(tab_count_text(2), "2 tabs");
}

}  // namespace
}  // namespace quillmark
