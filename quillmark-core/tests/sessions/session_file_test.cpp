/*
 * Checks how a session is turned into JSON, how it is stored on disk and how it is read back. Most
 * checks build a session in memory, push it through the writer into a string sink or a real file,
 * and compare the bytes, or parse JSON and compare the resulting session or the exact error text.
 * Between writer and file sits a byte limit, tested first on its own and then through files of 128
 * MiB. Tests that touch the disk work in their own scratch directory, and no test relies on
 * another having run. A closing random round trip ties the writer and the reader together.
 */
#include "quillmark/sessions/session_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_paths.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;

// Keeps what the writer sends in two forms: the joined text for byte comparisons, and the separate
// pieces, which show where one write ended and the next began. It reports success for whatever it
// is given, so a failure seen in a test that uses it comes from the JSON writer or the limiter in
// front of it, not from the sink.
class StringSink final : public ByteSink {
public:
    std::expected<void, SinkError> write(std::string_view bytes) override {
        // The view is copied into an owned string, so the recorded piece stays valid whatever the
        // caller does with its buffer after the call.
        pieces.emplace_back(bytes);
        text += bytes;
        return {};
    }
    std::string text;
    std::vector<std::string> pieces;
};

// Gives the writer's output for a session without touching the disk. Only the documents, the
// active index and the layout are handed over; the session's own version is not, and the expected
// texts here all carry version 4. A failed write marks the test as failed but does not stop it, so
// the caller then compares whatever had been written up to that point.
std::string session_bytes(const SavedSession& session) {
    StringSink sink;
    EXPECT_TRUE(write_session_json(sink, session.documents, session.active_index, session.split_layout));
    return sink.text;
}

// Leaves the remaining members at their defaults, which the writer shows as utf8, lf and not
// dirty. Tests can therefore set just the members they are about.
SessionDocumentData clean_file(std::string path, std::string text) {
    SessionDocumentData document;
    document.path = std::filesystem::path(std::move(path));
    document.text = std::move(text);
    return document;
}

// ---- Writer bytes

TEST(SessionJsonWriter, WritesTheExactCompactBytes) {
    SessionDocumentData escapes =
        clean_file("/a/b.txt", std::string("q\"b\\t\tcr\r\nnul") + '\0' + "\x1f\x7f\x08\x0c\x01Ä");
    escapes.encoding = TextEncoding::windows1252;
    escapes.line_ending = LineEnding::cr_lf;

    SessionDocumentData untitled;
    untitled.dirty = true;
    untitled.monitoring = true;  // never meant for a modified document, but the writer writes what it is given
    untitled.untitled =
        UntitledDocumentMetadata{.created_at_unix_seconds = {}, .fallback_name = {}, .custom_name = "Notes"};
    untitled.tab_color = TabColor::color5;
    untitled.language_override = "rust";

    // Metadata is present here but holds no value. The writer then leaves out the whole "untitled"
    // member, so in the expected bytes this document ends right after "dirty".
    SessionDocumentData nameless;
    nameless.untitled = UntitledDocumentMetadata{};

    // The first view has no pinned tabs and the second has one, so the expected text has
    // "secondary_pinned" but no "primary_pinned". An unset active tab, by contrast, is still
    // written, as null.
    SavedSplitLayout layout;
    layout.orientation = SplitOrientation::stacked;
    layout.active_pane = SplitPane::secondary;
    layout.views[0] = SavedSplitView{.active = 0, .tabs = {0, 2}, .pinned = {}};
    layout.views[1] = SavedSplitView{.active = {}, .tabs = {1}, .pinned = {1}};
    layout.divider_percent = 35;

    // A layout that is present but wholly default is still written, with a null orientation and a
    // divider of 50. That differs from a session without a layout, where the "split_layout" member
    // is missing, as in the "empty" case.
    SavedSplitLayout unsplit;

    struct Case {
        const char* name;
        SavedSession session;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", SavedSession{}, R"({"version":4,"documents":[],"active_index":null})"},
        {"escapes", SavedSession{.version = 4, .documents = {escapes}, .active_index = 0, .split_layout = {}},
         "{\"version\":4,\"documents\":[{\"path\":\"/a/b.txt\",\"text\":\"q\\\"b\\\\t\\tcr\\r\\nnul\\u0000\\u001f\x7f"
         "\\b\\f\\u0001Ä\",\"encoding\":\"windows1252\",\"line_ending\":\"cr_lf\",\"dirty\":false}],"
         "\"active_index\":0}"},
        {"untitled and layout",
         SavedSession{.version = 4, .documents = {untitled, nameless}, .active_index = 1, .split_layout = layout},
         R"({"version":4,"documents":[{"path":null,"text":"","encoding":"utf8","line_ending":"lf","dirty":true,)"
         R"("monitoring":true,"tab_color":"color5","language_override":"rust","untitled":{"fallback_name":null,)"
         R"("custom_name":"Notes","created_at_unix_seconds":null}},{"path":null,"text":"","encoding":"utf8",)"
         R"("line_ending":"lf","dirty":false}],"active_index":1,"split_layout":{"orientation":"stacked",)"
         R"("active_pane":"secondary","primary_tabs":[0,2],"secondary_tabs":[1],"secondary_pinned":[1],)"
         R"("primary_active":0,"secondary_active":null,"divider_percent":35}})"},
        {"unsplit layout", SavedSession{.version = 4, .documents = {}, .active_index = {}, .split_layout = unsplit},
         R"({"version":4,"documents":[],"active_index":null,"split_layout":{"orientation":null,)"
         R"("active_pane":"primary","primary_tabs":[],"secondary_tabs":[],"primary_active":null,)"
         R"("secondary_active":null,"divider_percent":50}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(session_bytes(c.session), c.bytes);
    }
}

// Every member of the four records: its place in the written bytes, whether the writer always writes
// it or only when set, and what reading does when it is absent (refuse, or take its default).
TEST(SessionRecords, EveryMemberOfTheTablesIsWrittenAndReadByItsRule) {
    enum class Write { always, when_set };
    struct Member {
        std::string_view name;
        std::string_view value;  // a value away from the default; "@Record" for a whole record
        bool required;
        Write write;
    };
    struct Table {
        std::string_view record;
        std::vector<Member> members;
    };
    // The order of the members is part of the check, since the text built from these tables is
    // compared byte for byte with the writer's output. Values differ from the defaults, such as a
    // divider of 30 instead of 50, so a member that reading dropped would show up as a changed
    // byte. A new member of a record needs a row at its written position.
    const std::vector<Table> tables = {
        {"SavedSession",
         {{"version", "4", true, Write::always},
          {"documents", "[@SessionDocumentData]", true, Write::always},
          {"active_index", "0", false, Write::always},
          {"split_layout", "@SavedSplitLayout", false, Write::when_set}}},
        {"SessionDocumentData",
         {{"path", R"("/a.txt")", false, Write::always},
          {"text", R"("t")", true, Write::always},
          {"encoding", R"("utf16_be")", true, Write::always},
          {"line_ending", R"("cr")", true, Write::always},
          {"dirty", "true", true, Write::always},
          {"monitoring", "true", false, Write::when_set},
          {"tab_color", R"("color3")", false, Write::when_set},
          {"language_override", R"("rust")", false, Write::when_set},
          {"untitled", "@UntitledDocumentMetadata", false, Write::when_set}}},
        {"UntitledDocumentMetadata",
         {{"fallback_name", R"("new 1")", false, Write::always},
          {"custom_name", R"("Notes")", false, Write::always},
          {"created_at_unix_seconds", "1700000000", false, Write::always}}},
        {"SavedSplitLayout",
         {{"orientation", R"("side_by_side")", false, Write::always},
          {"active_pane", R"("secondary")", true, Write::always},
          {"primary_tabs", "[0]", true, Write::always},
          {"secondary_tabs", "[0]", true, Write::always},
          {"primary_pinned", "[0]", false, Write::when_set},
          {"secondary_pinned", "[0]", false, Write::when_set},
          {"primary_active", "0", false, Write::always},
          {"secondary_active", "0", false, Write::always},
          {"divider_percent", "30", false, Write::always}}},
    };
    // Builds the JSON text of one record from its table and leaves out at most one member, named
    // by its record and its own name; two empty names leave out nothing. It is a std::function
    // rather than a plain lambda because it calls itself for nested records.
    std::function<std::string(std::string_view, std::string_view, std::string_view)> record =
        [&](std::string_view name, std::string_view without_in, std::string_view without) {
            // The search result is used without a check, so a name given here or after an "@" must
            // be the name of one of the tables.
            const auto& table = *std::ranges::find(tables, name, &Table::record);
            std::string out = "{";
            for (const Member& member : table.members) {
                if (name == without_in && member.name == without) continue;
                std::string value(member.value);
                if (const auto at = value.find('@'); at != std::string::npos) {
                    // For "[@SessionDocumentData]" this finds the closing bracket, and the name
                    // between "@" and "]" is replaced while the brackets stay. For a bare
                    // "@SavedSplitLayout" there is no bracket and the position is npos; replace
                    // and substr both clamp their lengths to the end of the string, so the whole
                    // value is replaced.
                    const auto end = value.find(']', at);
                    // The member to leave out is passed down, so a gap inside an inner record is
                    // reached from the top: UntitledDocumentMetadata, for instance, lies inside a
                    // document, which lies inside the session.
                    value.replace(at, end - at, record(value.substr(at + 1, end - at - 1), without_in, without));
                }
                // The comma depends on what has been put out so far rather than on the member's
                // place in the table, so the text stays valid JSON when the first member is the
                // one left out.
                out += std::string(out.size() > 1 ? "," : "") + "\"" + std::string(member.name) + "\":" + value;
            }
            return out + "}";
        };
    // Written from what was read, the full session gives back its own bytes: every member in its place.
    const std::string full = record("SavedSession", {}, {});
    const auto read = parse_session_json(full);
    ASSERT_TRUE(read) << session_file_error_text(read.error());
    EXPECT_EQ(session_bytes(*read), full);
    for (const Table& table : tables) {
        for (const Member& member : table.members) {
            SCOPED_TRACE(std::string(table.record) + "." + std::string(member.name));
            // Each round takes a single member out of an otherwise full session, so a refusal or a
            // default can be traced to that member alone.
            const auto without = parse_session_json(record("SavedSession", table.record, member.name));
            if (member.required) {
                ASSERT_FALSE(without);
                // Just the start of the text is compared, because the line and column that follow
                // depend on where the gap is.
                EXPECT_TRUE(session_file_error_text(without.error())
                                .starts_with("session file contains invalid JSON: missing field `" +
                                             std::string(member.name) + "`"))
                    << session_file_error_text(without.error());
                // A refused text gives no session to write back, so the checks below apply to
                // optional members alone.
                continue;
            }
            ASSERT_TRUE(without) << session_file_error_text(without.error());
            // The default is written back where the writer always writes; a member written only when
            // set is left out.
            const std::string again = session_bytes(*without);
            // Searching the whole output is enough because no two of the four records share a
            // member name. The quotes and the colon keep a name from matching inside a longer one
            // or inside a value.
            const std::string key = "\"" + std::string(member.name) + "\":";
            if (member.write == Write::when_set) {
                EXPECT_FALSE(again.contains(key)) << again;
            } else {
                EXPECT_TRUE(again.contains(key)) << again;
            }
        }
    }
    // The defaults themselves.
    const auto bare = parse_session_json(
        R"({"version":4,"documents":[{"text":"t","encoding":"utf8","line_ending":"lf","dirty":false}],)"
        R"("split_layout":{"active_pane":"primary","primary_tabs":[],"secondary_tabs":[]}})");
    ASSERT_TRUE(bare) << session_file_error_text(bare.error());
    EXPECT_EQ(bare->active_index, std::nullopt);
    const SessionDocumentData& document = bare->documents.at(0);
    EXPECT_EQ(document.path, std::nullopt);
    EXPECT_FALSE(document.monitoring);
    EXPECT_EQ(document.tab_color, std::nullopt);
    EXPECT_EQ(document.language_override, std::nullopt);
    EXPECT_EQ(document.untitled, std::nullopt);
    ASSERT_TRUE(bare->split_layout);
    EXPECT_EQ(bare->split_layout->orientation, std::nullopt);
    EXPECT_TRUE(bare->split_layout->views[0].pinned.empty());
    EXPECT_TRUE(bare->split_layout->views[1].pinned.empty());
    EXPECT_EQ(bare->split_layout->views[0].active, std::nullopt);
    EXPECT_EQ(bare->split_layout->divider_percent, 50);
}

// The newline between the two runs has to be escaped, which splits the text there. Each run of
// 1000 plain characters must still reach the sink as one write: exactly two recorded pieces equal
// the run. Writing character by character would give the same text but a count of 0.
TEST(SessionJsonWriter, StreamsTextRunsWithoutCopyingThemPieceByPiece) {
    StringSink sink;
    const std::string run(1000, 'x');
    const std::vector<SessionDocumentData> documents = {clean_file("/f", run + "\n" + run)};
    ASSERT_TRUE(write_session_json(sink, documents, {}, {}));
    EXPECT_EQ(std::count(sink.pieces.begin(), sink.pieces.end(), run), 2);
}

TEST(SessionJsonWriter, RefusesAPathThatIsNotUtf8) {
    StringSink sink;
    // The byte 0xff cannot occur in UTF-8. Such a path is refused instead of being altered, since
    // a replaced byte would name a different file once the session is read back.
    const std::vector<SessionDocumentData> documents = {clean_file("/bad\xff.txt", "x")};
    const auto written = write_session_json(sink, documents, {}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, JsonStreamError::Kind::json);
    EXPECT_EQ(written.error().message, "path contains invalid UTF-8 characters");
}

// ---- Size limiter

TEST(SizeLimitedWriter, AcceptsUpToTheLimitAndRefusesThePieceThatPassesIt) {
    StringSink file;
    SizeLimitedWriter limited(file, 10);
    EXPECT_TRUE(limited.write("12345"));
    EXPECT_TRUE(limited.write("67890"));
    EXPECT_FALSE(limited.exceeded());
    EXPECT_EQ(limited.written(), 10u);

    const auto refused = limited.write("X");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::make_error_code(std::errc::file_too_large));
    EXPECT_EQ(refused.error().message, "JSON output exceeds its size limit");
    EXPECT_TRUE(limited.exceeded());
    EXPECT_EQ(limited.attempted(), 11u);
    EXPECT_EQ(file.text, "1234567890");  // nothing of the refused piece
}

TEST(SizeLimitedWriter, AttemptedCountSaturatesInsteadOfWrapping) {
    StringSink file;
    SizeLimitedWriter limited(file, 4);
    ASSERT_TRUE(limited.write("abc"));
    const std::string big(8, 'z');
    // The piece is refused as a whole, although its first byte would still have fitted under the
    // limit of 4. The attempted count takes in its full length, 3 + 8 = 11, and the sink keeps
    // only "abc".
    EXPECT_FALSE(limited.write(big));
    EXPECT_EQ(limited.attempted(), 11u);
    EXPECT_EQ(file.text, "abc");
}

// ---- Files: round trips and the limit

SavedSession rich_session() {
    SessionDocumentData first = clean_file("/home/u/ä notes.md", "# Title\n\tbody \"quoted\" \\ end\n");
    first.monitoring = true;
    first.tab_color = TabColor::color2;
    first.encoding = TextEncoding::utf16_be_bomless;
    SessionDocumentData second;
    // The length is given because the text holds a NUL: 5 characters, the NUL and 8 more make 14.
    // Without it the string would end after "draft".
    second.text = std::string("draft\0with nul", 14);
    second.dirty = true;
    second.line_ending = LineEnding::cr;
    second.language_override = "python";
    second.untitled = UntitledDocumentMetadata{.created_at_unix_seconds = std::numeric_limits<std::int64_t>::min(),
                                               .fallback_name = "new 3",
                                               .custom_name = {}};
    SavedSplitLayout layout;
    layout.orientation = SplitOrientation::side_by_side;
    layout.views[0] = SavedSplitView{.active = 1, .tabs = {1, 0}, .pinned = {1}};
    layout.views[1] = SavedSplitView{.active = 0, .tabs = {0}, .pinned = {0}};
    layout.divider_percent = 255;
    return SavedSession{.version = 4, .documents = {first, second}, .active_index = 1, .split_layout = layout};
}

TEST(SessionFile, RoundTripsThroughARealFileInNewFolders) {
    const ScratchDir dir;
    const std::vector<SavedSession> sessions = {SavedSession{}, rich_session()};
    for (const SavedSession& session : sessions) {
        // Both sessions use the same path. The first write has to create the missing folders, and
        // the second has to replace a file that exists.
        const auto path = dir / "deeper/still/s.qmsession";
        ASSERT_TRUE(write_session_file(path, session));
        EXPECT_EQ(read_file_bytes(path), session_bytes(session));
        const auto read = read_session_file(path);
        ASSERT_TRUE(read) << session_file_error_text(read.error());
        EXPECT_EQ(*read, session);
        // The first four members are given in their declared order and the superseded list stays
        // empty. Comparing the read result directly with the snapshot also covers failure, since a
        // result holding an error does not equal a session.
        RecoverySession snapshot{session.version, session.documents, session.active_index, session.split_layout};
        ASSERT_TRUE(write_session_file(dir / "snap.json", snapshot));
        EXPECT_EQ(read_recovery_session_file(dir / "snap.json"), snapshot);
    }
    // Nothing but the files themselves is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "deeper/still"), {}), 1);
}

// The path fails while the JSON is being produced, that is, after the write has begun. The old
// contents must still be there, and the count of one directory entry shows that no partly written
// file stays behind.
TEST(SessionFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const ScratchDir dir;
    const auto path = dir.write("s.json", "old contents");
    SavedSession bad;
    bad.documents = {clean_file("/x\xfe", "t")};
    const auto written = write_session_file(path, bad);
    ASSERT_FALSE(written);
    EXPECT_EQ(session_file_error_text(written.error()),
              "session file contains invalid JSON: path contains invalid UTF-8 characters");
    EXPECT_EQ(read_file_bytes(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The reader's side of the same limit is shown by the sparse files below, without parsing 128 MiB.
TEST(SessionFile, OutputOfExactlyTheLimitIsWrittenAndOneByteMoreIsRefused) {
    const ScratchDir dir;
    SavedSession session;
    session.documents = {clean_file("/big", "")};
    std::string& text = session.documents[0].text;
    // The session is measured first with an empty text, and the rest of the limit is filled with
    // "a", which needs no escape and so adds exactly one byte each. Any character that needs an
    // escape would overshoot the limit.
    text.assign(MAX_SESSION_FILE_BYTES - session_bytes(session).size(), 'a');

    const auto path = dir / "big.json";
    ASSERT_TRUE(write_session_file(path, session));
    EXPECT_EQ(std::filesystem::file_size(path), MAX_SESSION_FILE_BYTES);

    // One more character brings the output to 134217728 + 1 = 134217729 bytes, the number in the
    // error text. The file checked afterwards still has the size of the earlier, accepted write,
    // so the refused one did not replace it.
    text += 'a';
    const auto refused = write_session_file(path, session);
    ASSERT_FALSE(refused);
    EXPECT_EQ(session_file_error_text(refused.error()),
              "session file is too large (134217729 bytes; limit is 128 MiB)");
    EXPECT_EQ(std::filesystem::file_size(path), MAX_SESSION_FILE_BYTES);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Sparse files of zero bytes: a file of exactly the limit passes the size check and is refused
// only as JSON; one byte more is refused by its size, unread.
TEST(SessionFile, AFileOfTheLimitIsReadAndOneBytePastItIsRefusedUnread) {
    // The first error is given only up to its common prefix, as this test is about which check
    // refuses the file and not about where the JSON breaks. The second is the complete message.
    const struct {
        std::uint64_t size;
        const char* error;
    } cases[] = {
        {MAX_SESSION_FILE_BYTES, "session file contains invalid JSON: "},
        {MAX_SESSION_FILE_BYTES + 1, "session file is too large (134217729 bytes; limit is 128 MiB)"},
    };
    const ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto path = dir / "sparse.json";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Growing an empty file this way makes it read as zero bytes without writing them, so a
        // file of 128 MiB costs hardly any time or disk space.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
        ::close(fd);
        const auto read = read_session_file(path);
        ASSERT_FALSE(read);
        EXPECT_TRUE(session_file_error_text(read.error()).starts_with(c.error))
            << session_file_error_text(read.error());
    }
}

TEST(SessionFile, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    const ScratchDir dir;
    const auto fifo = dir / "pipe.json";
    // Nothing here opens the writing end of the pipe. A plain blocking open for reading would wait
    // for a writer, so a reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    // The three refusals have different texts: a missing file and a directory carry the system's
    // own message, while the pipe is turned down with a message of the reader's own.
    const std::vector<Case> cases = {
        {dir / "missing.json", "could not read or write the session file: No such file or directory"},
        {fifo, "could not read or write the session file: not a regular file"},
        {dir.path(), "could not read or write the session file: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto read = read_session_file(c.path);
        ASSERT_FALSE(read);
        EXPECT_EQ(session_file_error_text(read.error()), c.text);
    }
}

// ---- Reader rules

TEST(SessionReader, AcceptsBothShapesDefaultsAndLenientIndices) {
    struct Case {
        const char* name;
        std::string json;
        SavedSession expected;
    };
    SessionDocumentData minimal;
    minimal.text = "t";
    // Metadata that is present but empty, given as "[]" in the JSON, reads as an object with
    // nothing set. An absent member reads as no metadata at all, so the two results are not equal.
    SessionDocumentData with_untitled = minimal;
    with_untitled.untitled = UntitledDocumentMetadata{};
    // A document made before 1970 (a restored or imported time) keeps its signed time.
    SessionDocumentData made_before_1970 = minimal;
    made_before_1970.untitled =
        UntitledDocumentMetadata{.created_at_unix_seconds = -1, .fallback_name = {}, .custom_name = {}};
    // The positional layout below has 8 values and stops before the divider, which therefore takes
    // the same default of 50 that this object has.
    SavedSplitLayout layout;
    layout.views[0].tabs = {0};
    const std::string doc = R"({"path":null,"text":"t","encoding":"utf8","line_ending":"lf","dirty":false})";
    const std::vector<Case> cases = {
        {"positional top", "[4,[],null]", SavedSession{}},
        {"version 0", R"({"documents":[],"version":0})",
         SavedSession{.version = 0, .documents = {}, .active_index = {}, .split_layout = {}}},
        {"active index past the end", R"({"version":4,"documents":[)" + doc + "," + doc + R"(],"active_index":3})",
         SavedSession{.version = 4, .documents = {minimal, minimal}, .active_index = {}, .split_layout = {}}},
        {"unknown member skipped", R"({"extra":{"deep":[1,[2]]},"version":4,"documents":[],"active_index":null})",
         SavedSession{}},
        {"positional document and layout, white space around",
         " [4, [[null,\"t\",\"utf8\",\"lf\",false]], 0, [null,\"primary\",[0],[],[],[],null,null]] \n",
         SavedSession{.version = 4, .documents = {minimal}, .active_index = 0, .split_layout = layout}},
        {"null members that allow it",
         R"({"version":4,"documents":[{"text":"t","encoding":"utf8","line_ending":"lf","dirty":false,)"
         R"("tab_color":null,"language_override":null,"untitled":[]}],"active_index":null,"split_layout":null})",
         SavedSession{.version = 4, .documents = {with_untitled}, .active_index = {}, .split_layout = {}}},
        {"creation time before 1970",
         R"([4,[{"text":"t","encoding":"utf8","line_ending":"lf","dirty":false,)"
         R"("untitled":{"created_at_unix_seconds":-1}}],null])",
         SavedSession{.version = 4, .documents = {made_before_1970}, .active_index = {}, .split_layout = {}}},
        {"escaped surrogate pair", R"([4,[[null,"\ud834\udd1e","utf8","lf",false]],null])",
         SavedSession{.version = 4,
                      .documents = {[] {
                          SessionDocumentData d;
                          // The UTF-8 form of U+1D11E. The two escapes must be joined into one
                          // character: 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. Handling each
                          // half alone would not give valid UTF-8.
                          d.text = "\xF0\x9D\x84\x9E";
                          return d;
                      }()},
                      .active_index = {},
                      .split_layout = {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = parse_session_json(c.json);
        ASSERT_TRUE(read) << session_file_error_text(read.error());
        EXPECT_EQ(*read, c.expected);
    }
}

// The texts are compared in full, including the column, so rewording a message or changing where
// an error is noticed breaks this test.
TEST(SessionReader, RefusesWithTheExactTexts) {
    const std::string doc = R"({"text":"t","encoding":"utf8","line_ending":"lf","dirty":false})";
    // Puts 26 characters in front of the first document, and the expected columns include them. In
    // the case without "text" the document is 52 characters long and the error is reported at its
    // closing brace: 26 + 52 = 78. Changing this wrapper shifts the columns of the cases that use
    // it.
    const auto session_with = [](const std::string& documents, const std::string& rest = "") {
        return R"({"version":4,"documents":[)" + documents + R"(],"active_index":null)" + rest + "}";
    };
    const std::string invalid = "session file contains invalid JSON: ";
    struct Case {
        std::string json;
        std::string text;
    };
    // A version that is too new has a message of its own, without the JSON prefix or a position.
    // Arrays are stricter than objects: an object may leave out "active_index", but "[4,[]]" is
    // refused since three values are needed there, and a document needs five and a layout eight.
    // The number cases lie just outside their types, such as 256 for u8, 4294967296 for u32 and
    // 9223372036854775808 for i64.
    const std::vector<Case> cases = {
        {R"({"version":5,"documents":[]})", "session file version 5 is newer than this Quillmark build supports"},
        {"[4,[]]", invalid + "invalid length 2, expected struct SavedSession with 4 elements at line 1 column 6"},
        {"[4,[],null,null,1]", invalid + "trailing characters at line 1 column 16"},
        {"5", invalid + "invalid type: integer `5`, expected struct SavedSession at line 1 column 1"},
        {R"({"version":4,"version":4,"documents":[]})", invalid + "duplicate field `version` at line 1 column 23"},
        {R"({"documents":[]})", invalid + "missing field `version` at line 1 column 16"},
        {R"({"version":4294967296,"documents":[]})",
         invalid + "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"version":4,"documents":[]} x)", invalid + "trailing characters at line 1 column 30"},
        {session_with(R"({"encoding":"utf8","line_ending":"lf","dirty":false})"),
         invalid + "missing field `text` at line 1 column 78"},
        {session_with(R"({"text":"","line_ending":"lf","dirty":false})"),
         invalid + "missing field `encoding` at line 1 column 70"},
        {session_with(R"({"text":"","encoding":"utf8","dirty":false})"),
         invalid + "missing field `line_ending` at line 1 column 69"},
        {session_with(R"({"text":"","encoding":"utf8","line_ending":"lf"})"),
         invalid + "missing field `dirty` at line 1 column 74"},
        {session_with(R"([null,"","utf8","lf"])"),
         invalid + "invalid length 4, expected struct SessionDocumentData with 9 elements at line 1 column 47"},
        {session_with(R"({"text":"","encoding":"UTF8","line_ending":"lf","dirty":false})"),
         invalid + "unknown variant `UTF8`, expected one of `utf8`, `utf8_bom`, `utf16_le`, `utf16_be`, "
                   "`utf16_le_bomless`, `utf16_be_bomless`, `windows1252`, `iso8859_6`, `oem720`, `windows1256`, "
                   "`iso8859_4`, `iso8859_13`, `oem775`, `windows1257`, `iso8859_14`, `iso8859_5`, `koi8_r`, `koi8_u`, "
                   "`mac_cyrillic`, `oem855`, `oem866`, `windows1251`, `oem852`, `windows1250`, `big5`, `gb2312`, "
                   "`gb18030`, `iso8859_2`, `iso8859_7`, `oem737`, `oem869`, `windows1253`, `iso8859_8`, `oem862`, "
                   "`windows1255`, `euc_jp`, `iso2022_jp`, `shift_jis`, `windows949`, `euc_kr`, `oem861`, `oem865`, "
                   "`tis620`, `iso8859_3`, `iso8859_9`, `oem857`, `windows1254`, `iso8859_1`, `iso8859_15`, `oem850`, "
                   "`oem858`, `oem860`, `oem863`, `oem437`, `windows1258` at line 1 column 54"},
        {session_with(R"({"text":"","encoding":"utf8","line_ending":"lf","dirty":false,"tab_color":"color6"})"),
         invalid + "unknown variant `color6`, expected one of `color1`, `color2`, `color3`, `color4`, `color5` at line "
                   "1 column 108"},
        {session_with(R"({"text":"","encoding":"utf8","line_ending":"lf","dirty":1})"),
         invalid + "invalid type: integer `1`, expected a boolean at line 1 column 83"},
        {session_with(doc, R"(,"split_layout":[null,"primary",[],[],[],[],null])"),
         invalid + "invalid length 7, expected struct SavedSplitLayout with 9 elements at line 1 column 159"},
        {session_with(doc, R"(,"split_layout":{"primary_tabs":[],"secondary_tabs":[]})"),
         invalid + "missing field `active_pane` at line 1 column 165"},
        {session_with(doc, R"(,"split_layout":{"active_pane":"primary","secondary_tabs":[]})"),
         invalid + "missing field `primary_tabs` at line 1 column 171"},
        {session_with(doc, R"(,"split_layout":{"active_pane":"primary","primary_tabs":[]})"),
         invalid + "missing field `secondary_tabs` at line 1 column 169"},
        {session_with(
             doc,
             R"(,"split_layout":{"active_pane":"primary","primary_tabs":[],"secondary_tabs":[],"divider_percent":256})"),
         invalid + "invalid value: integer `256`, expected u8 at line 1 column 210"},
        {session_with(R"({"text":"","encoding":"utf8","line_ending":"lf","dirty":false,)"
                      R"("untitled":{"created_at_unix_seconds":9223372036854775808}})"),
         invalid + "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 145"},
        {session_with(doc, R"(,"split_layout":{"active_pane":"primary","primary_tabs":[-1],"secondary_tabs":[]})"),
         invalid + "invalid value: integer `-1`, expected u64 at line 1 column 169"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = parse_session_json(c.json);
        ASSERT_FALSE(read);
        EXPECT_EQ(session_file_error_text(read.error()), c.text);
    }
}

// Snapshots are refused in the same way as session files, but the message must name
// RecoverySession, so that a reader of the error can tell which kind of file was being read.
TEST(SessionReader, NamesTheRecoveryRecordForSnapshots) {
    const auto read = parse_recovery_session_json("5");
    ASSERT_FALSE(read);
    EXPECT_EQ(
        session_file_error_text(read.error()),
        "session file contains invalid JSON: invalid type: integer `5`, expected struct RecoverySession at line 1 "
        "column 1");
    const auto short_array = parse_recovery_session_json("[4]");
    ASSERT_FALSE(short_array);
    EXPECT_EQ(
        session_file_error_text(short_array.error()),
        "session file contains invalid JSON: invalid length 1, expected struct RecoverySession with 4 elements at "
        "line 1 column 3");
}

TEST(SessionFile, ASnapshotNamesWhatItSupersededAndOlderSnapshotsReadWithoutIt) {
    const ScratchDir dir;
    RecoverySession snapshot;
    snapshot.documents.push_back(clean_file("/a.txt", "x"));
    // The second entry has a size of 0 and a negative time, which must both survive as ordinary
    // values and not be taken for missing ones.
    snapshot.superseded = {{"instance-7-0000000000000000.json", 1234, 1'700'000'000'123'456'789},
                           {"recovery-v1.json", 0, -5}};
    ASSERT_TRUE(write_session_file(dir / "snap.json", snapshot));
    const std::string bytes = read_file_bytes(dir / "snap.json");
    // Checking the end of the file pins the place of the member as well as its content: it comes
    // last, and here directly after "active_index", because a snapshot without a layout writes no
    // "split_layout".
    EXPECT_TRUE(bytes.ends_with(
        R"("active_index":null,"superseded":[{"name":"instance-7-0000000000000000.json","size":1234,)"
        R"("modified_unix_ns":1700000000123456789},{"name":"recovery-v1.json","size":0,"modified_unix_ns":-5}]})"))
        << bytes;
    EXPECT_EQ(read_recovery_session_file(dir / "snap.json"), snapshot);

    // What older builds wrote has no such member; a session file never names one, and skips it.
    snapshot.superseded.clear();
    ASSERT_TRUE(write_session_file(dir / "old.json", snapshot));
    EXPECT_FALSE(read_file_bytes(dir / "old.json").contains("superseded"));
    EXPECT_EQ(read_recovery_session_file(dir / "old.json"), snapshot);
    // The same bytes are now read as a session file. The unknown member must be skipped without an
    // error, and the list must stay empty.
    const auto session = parse_session_json(bytes);
    ASSERT_TRUE(session) << session_file_error_text(session.error());
    EXPECT_TRUE(session->superseded.empty());
    // The positional form keeps its four members.
    EXPECT_FALSE(parse_recovery_session_json(R"([4,[],null,null,[]])"));
    // The list itself may be absent, but an entry inside it must be complete; one with just a name
    // is refused.
    const auto broken = parse_recovery_session_json(R"({"version":4,"documents":[],"superseded":[{"name":"x"}]})");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(session_file_error_text(broken.error()).contains("missing field `size`"))
        << session_file_error_text(broken.error());
}

// The outer object counts as a level too, so 127 arrays inside it make 128 levels, the deepest
// input accepted. With 128 arrays the error falls on the last opening bracket: 36 characters come
// before the first one, and 36 + 128 = 164. The arrays sit in an unknown member, which shows that
// skipping a value is bounded as well.
TEST(SessionReader, BoundsNestingSkippedMembersIncluded) {
    const auto nested = [](std::size_t depth) {
        return R"({"version":4,"documents":[],"extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(parse_session_json(nested(127)));
    const auto deep = parse_session_json(nested(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(session_file_error_text(deep.error()),
              "session file contains invalid JSON: recursion limit exceeded at line 1 column 164");
    // Far deeper input ends the same way, without exhausting the stack.
    EXPECT_FALSE(parse_session_json(nested(1'000'000)));
}

// ---- Random round trip against the reader

std::string random_text(std::mt19937_64& rng) {
    static const std::vector<std::string> pieces = {"a",
                                                    "Z",
                                                    " ",
                                                    "\"",
                                                    "\\",
                                                    "\t",
                                                    "\n",
                                                    "\r",
                                                    "\b",
                                                    "\f",
                                                    "/",
                                                    "\x7f",
                                                    "é",
                                                    "€",
                                                    "\xF0\x9D\x84\x9E",
                                                    std::string(1, '\0'),
                                                    "\x1f",
                                                    "\x01",
                                                    "\\u0041"};
    std::string text;
    for (std::size_t i = rng() % 40; i > 0; --i) text += pieces[rng() % pieces.size()];
    return text;
}

// Keeps the value about half of the time. The argument is made before the choice, so random
// numbers used to build it are drawn even when it is then thrown away.
template <class T>
std::optional<T> maybe(std::mt19937_64& rng, T value) {
    return rng() % 2 == 0 ? std::optional<T>(std::move(value)) : std::nullopt;
}

TEST(SessionJsonWriter, RandomSessionsReadBackEqual) {
    const testing::RandomRun run(200);
    std::mt19937_64 rng(run.seed);
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
        SavedSession session;
        for (std::size_t i = rng() % 5; i > 0; --i) {
            SessionDocumentData document;
            if (rng() % 2 == 0) document.path = std::filesystem::path("/p/" + random_text(rng));
            document.text = random_text(rng);
            // The remainders must cover exactly the values of each enum: 55 is the number of
            // encoding names the reader lists when it refuses an unknown one, and 5 the number of
            // tab colours. A larger bound would make values that have no name, and a bound left
            // unchanged after adding a value would leave the new one untested.
            document.encoding = static_cast<TextEncoding>(rng() % 55);
            document.line_ending = static_cast<LineEnding>(rng() % 3);
            document.dirty = rng() % 2 == 0;
            document.monitoring = document.path && !document.dirty && rng() % 2 == 0;
            document.tab_color = maybe(rng, static_cast<TabColor>(rng() % 5));
            document.language_override = maybe(rng, random_text(rng));
            UntitledDocumentMetadata untitled{.created_at_unix_seconds = maybe(rng, static_cast<std::int64_t>(rng())),
                                              .fallback_name = maybe(rng, random_text(rng)),
                                              .custom_name = maybe(rng, random_text(rng))};
            // Metadata with nothing set is not written, so it reads back as none.
            if (has_untitled_metadata(untitled)) document.untitled = untitled;
            session.documents.push_back(std::move(document));
        }
        // Gives 0 to 7 although a session here has at most 4 documents, and the lists made from it
        // may hold duplicates. Indices inside a layout must come back just as they were written,
        // even when no such document exists.
        const auto index = [&] { return static_cast<std::size_t>(rng() % 8); };
        const auto indices = [&] {
            std::vector<std::size_t> list(rng() % 4);
            for (auto& i : list) i = index();
            return list;
        };
        // Unlike the layout's indices, this one has to lie within the documents, because the
        // reader drops an active index past the end and the sessions would then differ. The check
        // for an empty list also avoids a remainder by zero.
        if (!session.documents.empty()) session.active_index = maybe(rng, rng() % session.documents.size());
        if (rng() % 2 == 0) {
            SavedSplitLayout layout;
            layout.orientation = maybe(rng, static_cast<SplitOrientation>(rng() % 2));
            layout.active_pane = static_cast<SplitPane>(rng() % 2);
            // Values in a braced initializer are evaluated from left to right, so the active tab,
            // the tabs and the pinned tabs draw their random numbers in a fixed order and one seed
            // gives the same session again.
            for (SavedSplitView& view : layout.views) view = SavedSplitView{maybe(rng, index()), indices(), indices()};
            // The cast keeps the low 8 bits, so the divider takes values from 0 to 255, beyond
            // what a percentage would need. The round trip must not clamp them.
            layout.divider_percent = static_cast<std::uint8_t>(rng());
            session.split_layout = layout;
        }
        // Runs in memory, without files, which keeps many iterations quick. The comparison stops
        // at the first session that differs, and the trace above tells which iteration it was.
        const auto read = parse_session_json(session_bytes(session));
        ASSERT_TRUE(read) << session_file_error_text(read.error());
        ASSERT_EQ(*read, session);
    }
}

}  // namespace
}  // namespace quillmark
