/*
 * Tests how search results are saved, exported and read back. build_results_archive turns hits
 * into a SearchResultsArchive, validate_results_archive checks its limits, and the JSON, CSV and
 * text writers send it to a ResultsOutput. On the way back the JSON is parsed, records are
 * compared with the files on disk, and the outcome becomes a view. Path helpers pick extensions
 * and judge imported Windows paths. Tests on real files work in a ScratchDir and expect unix-style
 * paths, so they assume such a platform.
 */
#include "quillmark/search/search_results_io.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Collects what a writer emits, in order, and reports success for each write, so tests can compare
// the whole output without a file.
class StringOutput final : public ResultsOutput {
public:
    std::expected<void, std::string> write(std::string_view bytes) override {
        text += bytes;
        return {};
    }
    std::string text;
};

// A minimal valid record: no path, no fingerprint, and line and column left at their default of 1,
// as the text export shows. The byte range is not tied to the length of match_text.
SearchResultRecord record(std::string display, std::uint64_t start = 0, std::uint64_t end = 1) {
    SearchResultRecord r;
    r.display_path = std::move(display);
    r.byte_start = start;
    r.byte_end = end;
    r.match_text = "m";
    r.context = "a m b";
    return r;
}

// Its three records have a path with a full fingerprint, a path with no modification time, and
// neither. Other tests address them by index and replace fragments of their JSON, so a changed
// value or order here can break those.
SearchResultsArchive sample_archive() {
    SearchResultsArchive archive;
    // The three booleans are case_sensitive, whole_word and dot_matches_newline, in that order.
    archive.query = {"needle", SearchMode::regex, true, false, true, "directory /r"};
    archive.title = "Find in Files";
    SearchResultRecord first = record("a.txt", 3, 9);
    first.path = PortableSearchPath{SearchPathStyle::unix, "/r/a.txt"};
    // This nanosecond count is far above 2^53, so a reader that went through a double would round
    // it and fail the round trip.
    first.fingerprint = SearchResultFileFingerprint{12, 1'700'000'000'123'456'789};
    first.line = 2;
    first.column = 4;
    first.context = "say \"hi\"\tthere\x01";
    SearchResultRecord second = record("C:\\w\\b.txt");
    second.path = PortableSearchPath{SearchPathStyle::windows, "C:\\w\\b.txt"};
    second.fingerprint = SearchResultFileFingerprint{5, std::nullopt};
    archive.results = {first, second, record("untitled 1")};
    return archive;
}

std::string json_of(const SearchResultsArchive& archive) {
    StringOutput out;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and so compiles only
    // in void functions.
    EXPECT_TRUE(write_json_archive(archive, out));
    return out.text;
}

TEST(SearchResultsArchiveJson, WritesTheExactPrettyLayoutAndReadsItBack) {
    SearchResultsArchive small;
    small.query.text = "x";
    // The whole text is fixed, down to the two-space indent, the bare [] for no results and the
    // absence of a final line break.
    EXPECT_EQ(json_of(small),
              "{\n  \"schema\": \"quillmark.search-results\",\n  \"version\": 1,\n  \"query\": {\n"
              "    \"text\": \"x\",\n    \"mode\": \"normal\",\n    \"case_sensitive\": false,\n"
              "    \"whole_word\": false,\n    \"dot_matches_newline\": false,\n    \"scope\": \"\"\n  },\n"
              "  \"title\": \"\",\n  \"results\": []\n}");

    SearchResultsArchive one;
    SearchResultRecord r = record("a");
    r.path = PortableSearchPath{SearchPathStyle::unix, "/a"};
    // A fingerprint without a time must be written with an explicit null, not with the key left
    // out.
    r.fingerprint = SearchResultFileFingerprint{7, std::nullopt};
    one.results = {r};
    const std::string text = json_of(one);
    EXPECT_NE(text.find("  \"results\": [\n    {\n      \"path\": {\n        \"style\": \"unix\",\n"
                        "        \"value\": \"/a\"\n      },\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("      \"fingerprint\": {\n        \"byte_len\": 7,\n        \"modified_unix_nanos\": null\n"
                        "      }\n    }\n  ]\n}"),
              std::string::npos)
        << text;

    const SearchResultsArchive archive = sample_archive();
    const auto parsed = parse_results_archive(json_of(archive));
    ASSERT_TRUE(parsed) << parsed.error().text;
    // Compares the archives as a whole; a new member is covered only once sample_archive gives it
    // a value other than its default.
    EXPECT_EQ(*parsed, archive);
}

TEST(SearchResultsArchiveJson, RefusesHostileArchivesAsMalformed) {
    const std::string good = json_of(sample_archive());
    // Edits the first place where from occurs in a valid archive, so the result differs from good
    // text in one spot. A fragment that is absent fails the expectation, and replace then throws
    // out_of_range because at is npos.
    const auto replaced = [&good](std::string_view from, std::string_view to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };
    // The object and the 129 arrays inside it make 130 levels, past the 128 allowed.
    std::string deep = "{\"schema\":";
    for (int i = 0; i < 129; ++i) deep += "[";
    struct Case {
        const char* what;
        std::string text;
    };
    // Unknown keys are refused at the top level and within the query, record, path and fingerprint
    // objects. The context fragment first occurs in record 1, since record 0 has another context.
    // A version of 4294967296 does not fit 32 bits and counts as malformed, while version 2 is
    // well formed and is left for validate_results_archive to refuse as unsupported.
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"unknown top-level key", replaced("\"title\":", "\"extra\": 1,\n  \"title\":")},
        {"unknown query key", replaced("\"scope\":", "\"other\": true, \"scope\":")},
        {"unknown record key", replaced("\"line\": 2", "\"line\": 2, \"row\": 2")},
        {"unknown path key", replaced("\"style\": \"unix\"", "\"style\": \"unix\", \"drive\": \"c\"")},
        {"unknown fingerprint key", replaced("\"byte_len\": 12", "\"byte_len\": 12, \"hash\": 1")},
        {"duplicate key", replaced("\"title\":", "\"title\": \"a\",\n  \"title\":")},
        {"missing context", replaced(",\n      \"context\": \"a m b\"", "")},
        {"missing query key", replaced("\"whole_word\": false,", "")},
        {"text after the object", good + " x"},
        {"wrong type", replaced("\"line\": 2", "\"line\": \"2\"")},
        {"negative number", replaced("\"line\": 2", "\"line\": -2")},
        {"unknown mode", replaced("\"regex\"", "\"glob\"")},
        {"unknown style", replaced("\"unix\"", "\"mac\"")},
        {"version beyond 32 bits", replaced("\"version\": 1", "\"version\": 4294967296")},
        {"nesting deeper than 128", deep},
        {"not JSON", "not json"},
        {"NUL byte", std::string("{\0}", 3)},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_results_archive(c.text);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error().kind, SearchResultsFileError::Kind::malformed_json) << c.what;
        EXPECT_TRUE(parsed.error().text.starts_with("the Search Results JSON is malformed: ")) << parsed.error().text;
    }
    // Absent path and fingerprint read as null or missing.
    const auto nulls = parse_results_archive(replaced(",\n      \"fingerprint\": null", ""));
    ASSERT_TRUE(nulls) << nulls.error().text;
    // Only record 2 has null for its whole fingerprint, so the replacement removes that key, while
    // its path stays in the JSON as null. Both forms read as empty, unlike the missing context
    // above, which is an error.
    EXPECT_FALSE(nulls->results[2].fingerprint);
    EXPECT_FALSE(nulls->results[2].path);
}

TEST(SearchResultsArchiveChecks, GiveTheFirstFailureWithItsText) {
    using Kind = SearchResultsFileError::Kind;
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(SearchResultsArchive&);
        // Empty where the changed archive must still pass.
        std::optional<Kind> kind;
        const char* text;
    };
    // Limits are inclusive: a title of 65,536 bytes passes and one of 65,537 fails. Messages
    // number the records from 0, so record 2 is the third. Line and column count from 1, and a 0
    // in either is reported with the same kind and text as a reversed byte range.
    const Case cases[] = {
        {"valid", [](SearchResultsArchive&) {}, std::nullopt, ""},
        {"version 2", [](SearchResultsArchive& a) { a.version = 2; }, Kind::unsupported_schema,
         "unsupported Search Results schema \"quillmark.search-results\" version 2"},
        {"other schema", [](SearchResultsArchive& a) { a.schema = "x\"y"; }, Kind::unsupported_schema,
         "unsupported Search Results schema \"x\\\"y\" version 1"},
        {"title at the limit", [](SearchResultsArchive& a) { a.title.assign(65'536, 't'); }, std::nullopt, ""},
        {"title past the limit", [](SearchResultsArchive& a) { a.title.assign(65'537, 't'); }, Kind::field_too_long,
         "Search Results title exceeds the 65536-byte limit"},
        {"query text past the limit", [](SearchResultsArchive& a) { a.query.text.assign(65'537, 'q'); },
         Kind::field_too_long, "Search Results query text exceeds the 65536-byte limit"},
        {"scope past the limit", [](SearchResultsArchive& a) { a.query.scope.assign(65'537, 's'); },
         Kind::field_too_long, "Search Results query scope exceeds the 65536-byte limit"},
        {"100,000 records", [](SearchResultsArchive& a) { a.results.assign(100'000, record("r")); }, std::nullopt, ""},
        {"100,001 records", [](SearchResultsArchive& a) { a.results.assign(100'001, record("r")); },
         Kind::too_many_records, "the Search Results snapshot has too many records (100001; limit 100000)"},
        {"long display path", [](SearchResultsArchive& a) { a.results[1].display_path.assign(32'769, 'd'); },
         Kind::field_too_long, "Search Results display path exceeds the 32768-byte limit"},
        {"long path", [](SearchResultsArchive& a) { a.results[0].path->value.assign(32'769, 'p'); },
         Kind::field_too_long, "Search Results path exceeds the 32768-byte limit"},
        {"long match", [](SearchResultsArchive& a) { a.results[0].match_text.assign(262'145, 'm'); },
         Kind::field_too_long, "Search Results match text exceeds the 262144-byte limit"},
        {"long context", [](SearchResultsArchive& a) { a.results[0].context.assign(262'145, 'c'); },
         Kind::field_too_long, "Search Results context exceeds the 262144-byte limit"},
        {"start past end",
         [](SearchResultsArchive& a) {
             a.results[2].byte_start = 10;
             a.results[2].byte_end = 9;
         },
         Kind::invalid_byte_range, "Search Results record 2 has an invalid byte range"},
        {"empty range",
         [](SearchResultsArchive& a) {
             // Start equal to end is allowed, since a regex can match empty text; only a start
             // past the end is refused.
             a.results[2].byte_start = 9;
             a.results[2].byte_end = 9;
         },
         std::nullopt, ""},
        {"line 0", [](SearchResultsArchive& a) { a.results[1].line = 0; }, Kind::invalid_byte_range,
         "Search Results record 1 has an invalid byte range"},
        {"column 0", [](SearchResultsArchive& a) { a.results[0].column = 0; }, Kind::invalid_byte_range,
         "Search Results record 0 has an invalid byte range"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one change cannot reach the next.
        SearchResultsArchive archive = sample_archive();
        c.change(archive);
        const auto error = validate_results_archive(archive);
        // Stops the test on a mismatch, so *c.kind below is read only when it holds a value.
        ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.what;
        if (!error) continue;
        EXPECT_EQ(error->kind, *c.kind) << c.what;
        EXPECT_EQ(error->text, c.text) << c.what;
    }
}

TEST(SearchResultsExportForms, CsvQuotesFieldsAndGuardsFormulaCells) {
    SearchResultsArchive archive;
    // The query text begins with = and the display paths with - and @, characters that can make a
    // spreadsheet read a cell as a formula. Each such cell gets a leading apostrophe inside its
    // quotes.
    archive.query = {"=SUM(A1)", SearchMode::normal, false, true, false, "current document"};
    SearchResultRecord r = record("-x.txt");
    r.path = PortableSearchPath{SearchPathStyle::unix, "/r/a.txt"};
    // A quote inside a cell is doubled, and the LF in the context below stays as it is within the
    // quotes, while rows end in CRLF.
    r.match_text = "say \"hi\"";
    r.context = "one\ntwo";
    // The second record has no path, so its path and path_style cells are empty but still written,
    // which keeps the later columns in place.
    archive.results = {r, record("@b")};
    StringOutput out;
    ASSERT_TRUE(write_csv_export(archive, out));
    EXPECT_EQ(out.text,
              "\"query\",\"mode\",\"scope\",\"case_sensitive\",\"whole_word\",\"dot_matches_newline\",\"path\","
              "\"path_style\",\"display_path\",\"line\",\"column\",\"byte_start\",\"byte_end\",\"match_text\","
              "\"context\"\r\n"
              "\"'=SUM(A1)\",\"normal\",\"current document\",\"false\",\"true\",\"false\",\"/r/a.txt\",\"unix\","
              "\"'-x.txt\",\"1\",\"1\",\"0\",\"1\",\"say \"\"hi\"\"\",\"one\ntwo\"\r\n"
              "\"'=SUM(A1)\",\"normal\",\"current document\",\"false\",\"true\",\"false\",\"\",\"\",\"'@b\",\"1\","
              "\"1\",\"0\",\"1\",\"m\",\"a m b\"\r\n");

    archive.results.clear();
    StringOutput header_only;
    ASSERT_TRUE(write_csv_export(archive, header_only));
    // The first CRLF is also the last two bytes, so the output is the header row alone.
    EXPECT_EQ(header_only.text.find("\r\n"), header_only.text.size() - 2);
}

// The fifteen columns in their order, each with what a record's row holds in it.
TEST(SearchResultsExportForms, CsvColumnsInOrderWithTheirValues) {
    SearchResultsArchive archive;
    archive.query = {"needle", SearchMode::extended, true, false, true, "directory C:\\w"};
    SearchResultRecord r = record("w\\b.txt", 17, 23);
    r.path = PortableSearchPath{SearchPathStyle::windows, "C:\\w\\b.txt"};
    r.line = 4;
    r.column = 9;
    r.match_text = "needle";
    r.context = "a needle here";
    archive.results = {r};
    const std::pair<const char*, const char*> columns[] = {
        {"query", "needle"},
        {"mode", "extended"},
        {"scope", "directory C:\\w"},
        {"case_sensitive", "true"},
        {"whole_word", "false"},
        {"dot_matches_newline", "true"},
        {"path", "C:\\w\\b.txt"},
        {"path_style", "windows"},
        {"display_path", "w\\b.txt"},
        {"line", "4"},
        {"column", "9"},
        {"byte_start", "17"},
        {"byte_end", "23"},
        {"match_text", "needle"},
        {"context", "a needle here"},
    };
    StringOutput out;
    ASSERT_TRUE(write_csv_export(archive, out));
    // Two CRLF rows of quoted cells (none of these cells holds a quote, comma or line break).
    const auto cells = [](std::string_view row) {
        std::vector<std::string> found;
        // For "a","b" the position starts on the quote at 0, finds the closing quote at 2, takes
        // the a between them and moves to 4, past the quote and the comma, onto the next opening
        // quote.
        for (std::size_t at = 0; at < row.size();) {
            const std::size_t end = row.find('"', at + 1);
            found.emplace_back(row.substr(at + 1, end - at - 1));
            at = end + 2;
        }
        return found;
    };
    const std::size_t split = out.text.find("\r\n");
    ASSERT_EQ(out.text.substr(out.text.size() - 2), "\r\n");
    const auto header = cells(std::string_view(out.text).substr(0, split));
    // The 4 taken off the length is two CRLF pairs: the one after the header and the one that ends
    // the row.
    const auto row = cells(std::string_view(out.text).substr(split + 2, out.text.size() - split - 4));
    // Both sizes are asserted first, because the loop indexes the two vectors by the length of the
    // table.
    ASSERT_EQ(header.size(), std::size(columns));
    ASSERT_EQ(row.size(), std::size(columns));
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        EXPECT_EQ(header[i], columns[i].first) << i;
        EXPECT_EQ(row[i], columns[i].second) << columns[i].first;
    }
}

TEST(SearchResultsExportForms, JsonStringLiteralsEscapeOnlyQuotesBackslashesAndControls) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"/\x7f\xC3\xA9\xE2\x82\xAC", "\"/\x7f\xC3\xA9\xE2\x82\xAC\""},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(to_json_string_literal(text), literal) << literal;
}

TEST(SearchResultsExportForms, TextFormWritesFiveLinesPerRecord) {
    const SearchResultsArchive archive = sample_archive();
    StringOutput out;
    ASSERT_TRUE(write_text_export(archive, out));
    // Title and mode stand bare, while query, scope, paths, match and context are written as JSON
    // literals, so a line break inside them cannot split a line. The record without a path still
    // gets its Path line, with an empty literal. Fingerprints are not part of this form.
    EXPECT_EQ(out.text,
              "Find in Files\nQuery: \"needle\"\nMode: regex\nScope: \"directory /r\"\n"
              "Options: case_sensitive=true, whole_word=false, dot_matches_newline=true\n"
              "Path: \"/r/a.txt\"\nDisplay path: \"a.txt\"\nLocation: line 2, column 4, bytes 3..9\n"
              "  Match: \"m\"\n  Context: \"say \\\"hi\\\"\\tthere\\u0001\"\n"
              "Path: \"C:\\\\w\\\\b.txt\"\nDisplay path: \"C:\\\\w\\\\b.txt\"\nLocation: line 1, column 1, bytes 0..1\n"
              "  Match: \"m\"\n  Context: \"a m b\"\n"
              "Path: \"\"\nDisplay path: \"untitled 1\"\nLocation: line 1, column 1, bytes 0..1\n"
              "  Match: \"m\"\n  Context: \"a m b\"\n");
}

TEST(SearchResultsImportChecks, ResolveEachRecordToAnAvailability) {
    ScratchDir dir;
    const auto kept = dir.write("kept.txt", "hello");
    const auto grown = dir.write("grown.txt", "hello");
    const auto gone = dir.write("gone.txt", "hello");
    // The fingerprints are taken before the files change below; taken later, they would describe
    // the new state or find no file.
    const auto kept_print = read_file_fingerprint(kept);
    const auto grown_print = read_file_fingerprint(grown);
    const auto gone_print = read_file_fingerprint(gone);
    // One byte more changes the length, so the outcome does not hang on how finely the file system
    // records modification times.
    dir.write("grown.txt", "hello!");
    std::filesystem::remove(gone);
    using A = SearchResultAvailability;
    struct Case {
        const char* what;
        std::optional<PortableSearchPath> path;
        std::optional<SearchResultFileFingerprint> fingerprint;
        A availability;
        bool local;
    };
    const auto unix_path = [](const std::filesystem::path& p) {
        return PortableSearchPath{SearchPathStyle::unix, p.string()};
    };
    // A folder and a path below a plain file count as missing, like a deleted file. A record that
    // lacks a path or a fingerprint is unverified, but with a path to an existing file it still
    // gets a local path. A .. component, a relative or empty path, a NUL, or more than 32,768
    // bytes makes a path unsafe; the last row has 32,769.
    const Case cases[] = {
        {"current", unix_path(kept), kept_print, A::current, true},
        {"grew by one byte", unix_path(grown), grown_print, A::changed, true},
        {"deleted", unix_path(gone), gone_print, A::missing, false},
        {"a folder", unix_path(dir.path()), kept_print, A::missing, false},
        {"under a file", unix_path(kept / "x"), kept_print, A::missing, false},
        {"no fingerprint", unix_path(kept), std::nullopt, A::unverified, true},
        {"no path", std::nullopt, kept_print, A::unverified, false},
        {"windows style", PortableSearchPath{SearchPathStyle::windows, "C:\\a.txt"}, kept_print,
         A::unsupported_platform_path, false},
        {"parent component", unix_path(dir.path() / ".." / "x"), kept_print, A::unsafe_path, false},
        {"relative", PortableSearchPath{SearchPathStyle::unix, "a/b.txt"}, kept_print, A::unsafe_path, false},
        {"empty", PortableSearchPath{SearchPathStyle::unix, ""}, kept_print, A::unsafe_path, false},
        {"NUL", PortableSearchPath{SearchPathStyle::unix, std::string("/a\0b", 4)}, kept_print, A::unsafe_path, false},
        {"too long", PortableSearchPath{SearchPathStyle::unix, "/" + std::string(32'768, 'a')}, kept_print,
         A::unsafe_path, false},
    };
    for (const Case& c : cases) {
        SearchResultRecord r = record("x");
        r.path = c.path;
        r.fingerprint = c.fingerprint;
        const ImportedRecordCheck check = check_imported_record(r);
        EXPECT_EQ(check.availability, c.availability) << c.what;
        EXPECT_EQ(check.local_path.has_value(), c.local) << c.what;
    }
}

TEST(SearchResultsPaths, ExtensionsAndWindowsRules) {
    struct ExtensionCase {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // A lone trailing dot is reused, a leading dot does not start an extension, and an existing
    // extension is kept even when another was asked for. The new one is added in lower case, and
    // one that is empty or holds a space adds nothing.
    const ExtensionCase extensions[] = {
        {"/d/notes", "json", "/d/notes.json"},
        {"/d/notes.", "json", "/d/notes.json"},
        {"/d/.hidden", "json", "/d/.hidden.json"},
        {"/d/notes.txt", "json", "/d/notes.txt"},
        {"/d/notes", "JSON", "/d/notes.json"},
        {"/d/notes", "a b", "/d/notes"},
        {"/d/notes", "", "/d/notes"},
    };
    for (const auto& c : extensions) {
        EXPECT_EQ(add_missing_extension(c.path, c.extension).string(), c.expected) << c.path << " " << c.extension;
    }
    struct FormatCase {
        const char* path;
        std::optional<SearchResultsExportFormat> format;
    };
    // Letter case does not matter, and an unknown or absent extension gives no format instead of a
    // default.
    const FormatCase formats[] = {
        {"a.txt", SearchResultsExportFormat::text},
        {"a.TXT", SearchResultsExportFormat::text},
        {"a.Csv", SearchResultsExportFormat::csv},
        {"a.json", SearchResultsExportFormat::json},
        {"a.xml", std::nullopt},
        {"a", std::nullopt},
    };
    for (const auto& c : formats) EXPECT_EQ(export_format_for(c.path), c.format) << c.path;
    struct WindowsCase {
        const char* path;
        bool absolute;
    };
    // Absolute needs a drive followed by a separator, or a server with a share: C:x depends on the
    // current folder of that drive, and \x on the current drive. The device path \\.\COM1 passes
    // here although classify_windows_import_path refuses that prefix, so this check alone must not
    // admit an imported path.
    const WindowsCase windows[] = {
        {R"(C:\x)", true},      {"c:/x", true},        {"C:x", false},        {R"(\\server\share\f)", true},
        {R"(\\server)", false}, {R"(\\?\C:\x)", true}, {R"(\\.\COM1)", true}, {R"(\x)", false},
        {"/x", false},          {"x", false},          {"", false},           {R"(\\\share)", false},
    };
    for (const auto& c : windows) EXPECT_EQ(is_windows_absolute_path(c.path), c.absolute) << c.path;
}

// An imported Windows path is judged from its text: nothing is looked up, so a UNC share is never
// contacted, and device, stream and reserved names never reach a file call.
TEST(SearchResultsPaths, ImportedWindowsPathsAreJudgedByTheirTextAlone) {
    using W = WindowsImportPath;
    struct Case {
        std::string path;
        W expected;
    };
    // Reserved names are matched in either case, with or without an extension, and a space before
    // the extension does not hide them, so Con .log is refused; COM10 and console.txt only
    // resemble such names. A single dot component is accepted in a plain path but not after \\?\,
    // where Windows does not normalise paths. A colon after the drive part names a stream. The
    // overlong row exceeds the limit by the three characters of C:\.
    const Case cases[] = {
        {R"(C:\work\notes.txt)", W::local},
        {"c:/work/notes.txt", W::local},
        {R"(C:\work\.\notes.txt)", W::local},
        {R"(\\?\C:\work\notes.txt)", W::local},
        {R"(C:\work\console.txt)", W::local},
        {R"(C:\work\COM10)", W::local},
        {R"(\\server\share\notes.txt)", W::remote},
        {"//server/share/notes.txt", W::remote},
        {R"(\\?\UNC\server\share\notes.txt)", W::remote},
        {"", W::unsafe},
        {std::string("C:\\a\0b", 6), W::unsafe},
        {"C:\\" + std::string(results_archive_path_limit, 'a'), W::unsafe},
        {R"(work\notes.txt)", W::unsafe},
        {R"(C:work\notes.txt)", W::unsafe},
        {"/work/notes.txt", W::unsafe},
        {R"(C:\work\..\secret.txt)", W::unsafe},
        {R"(\\server\share\..\other)", W::unsafe},
        {R"(\\?\C:\work\.\notes.txt)", W::unsafe},
        {R"(\\.\C:\work\notes.txt)", W::unsafe},
        {R"(\\.\PhysicalDrive0)", W::unsafe},
        {"//./pipe/name", W::unsafe},
        {R"(\\?\GLOBALROOT\Device\HarddiskVolume1\x)", W::unsafe},
        {R"(\\?\globalroot\Device\x)", W::unsafe},
        {R"(C:\work\NUL)", W::unsafe},
        {R"(C:\work\nul.txt)", W::unsafe},
        {R"(C:\work\Con .log)", W::unsafe},
        {R"(C:\work\com1)", W::unsafe},
        {R"(C:\work\LPT9.txt)", W::unsafe},
        {R"(C:\work\CONOUT$)", W::unsafe},
        {R"(C:\work\notes.txt:hidden)", W::unsafe},
        {R"(C:\work\notes.txt::$DATA)", W::unsafe},
        {R"(\\server\share\a:b)", W::unsafe},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_windows_import_path(c.path), c.expected) << c.path;
}

TEST(SearchResultsArchiveBuild, TakesPathsAndFingerprintsByTarget) {
    ScratchDir dir;
    const auto file = dir.write("a.txt", "abc");
    const auto saved = dir.write("b.txt", "abcd");
    // The archive keeps the order of the hits, so results[i] below answers hits[i].
    std::vector<SearchResultHit> hits(5);
    hits[0].target = FileTarget{file};
    hits[1].target = DocumentTarget{1};  // clean, with a path
    hits[2].target = DocumentTarget{2};  // unsaved changes
    hits[3].target = DocumentTarget{3};  // untitled
    hits[4].target = UnresolvedTarget{"x"};
    hits[4].fingerprint = SearchResultFileFingerprint{9, 1};
    // The keys are the ids used in DocumentTarget, and the flag is true for a document without
    // unsaved changes.
    const OpenDocumentFiles documents{{1, {saved, true}}, {2, {saved, false}}, {3, {std::nullopt, false}}};
    const SearchResultsArchive archive = build_results_archive("t", {}, hits, documents);
    ASSERT_EQ(archive.results.size(), 5u);
    EXPECT_EQ(archive.results[0].path, (PortableSearchPath{SearchPathStyle::unix, file.string()}));
    EXPECT_EQ(archive.results[0].fingerprint->byte_len, 3u);
    EXPECT_TRUE(archive.results[0].fingerprint->modified_unix_nanos);
    EXPECT_EQ(archive.results[1].fingerprint->byte_len, 4u);
    // A document with unsaved changes keeps its path but gets no fingerprint, since its text may
    // differ from what the file holds.
    EXPECT_TRUE(archive.results[2].path);
    EXPECT_FALSE(archive.results[2].fingerprint);
    EXPECT_FALSE(archive.results[3].path);
    EXPECT_FALSE(archive.results[3].fingerprint);
    EXPECT_FALSE(archive.results[4].path);
    // An unresolved target names no file to read, so the fingerprint the hit already carried is
    // passed on.
    EXPECT_EQ(archive.results[4].fingerprint, hits[4].fingerprint);
}

// Counts direct entries without going into subfolders; the {} stands for the end iterator. It
// throws if the folder does not exist.
std::size_t entries_in(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(SearchResultsFiles, ExportThenImportResolvesEveryHit) {
    ScratchDir dir;
    const auto kept = dir.write("src/kept.txt", "needle");
    const auto changed = dir.write("src/changed.txt", "needle");
    const auto gone = dir.write("src/gone.txt", "needle");
    std::vector<SearchResultHit> hits;
    for (const auto& path : {kept, changed, gone}) {
        hits.push_back(SearchResultHit{.display_path = path.filename().string(),
                                       .match_text = "needle",
                                       .context = "needle",
                                       .target = FileTarget{path},
                                       .byte_end = 6});
    }
    SearchResultsExportRequest request{.title = "Find in Files",
                                       .results = std::make_shared<const std::vector<SearchResultHit>>(hits),
                                       .destination = dir / "out/results.json"};
    // The folder must exist before the export, which fails on an absent one, as the next test
    // shows.
    std::filesystem::create_directories(dir / "out");
    ASSERT_TRUE(export_search_results_file(request));
    // Changed only after the export, so the archive holds the first state: 6 bytes then against 7
    // now.
    dir.write("src/changed.txt", "needle!");
    std::filesystem::remove(gone);

    // The request did not set a format, so this import also shows that JSON is the default.
    const auto imported = import_search_results_file(request.destination);
    ASSERT_TRUE(imported) << imported.error();
    const ImportedResultsView view = imported_results_state(*imported);
    // The status does not mention the unchanged file: of the 3 results, 1 is current, 1 changed
    // and 1 missing.
    EXPECT_EQ(imported_results_status(view),
              "Imported 3 Search Results: 1 changed, 1 missing, 0 unavailable; files open only when explicitly "
              "activated");
    EXPECT_EQ(view.state.title, "Imported Search Results \u2014 Find in Files");
    ASSERT_EQ(view.state.groups.size(), 3u);
    EXPECT_EQ(view.state.groups[2].label, "gone.txt [missing]");
    // A missing file leaves nothing to open, so its hit must not come back as a FileTarget.
    EXPECT_TRUE(std::holds_alternative<UnresolvedTarget>((*view.state.results)[2].target));

    // Every form goes to its own file; no temporary file stays behind.
    for (const auto format :
         {SearchResultsExportFormat::text, SearchResultsExportFormat::csv, SearchResultsExportFormat::json}) {
        request.format = format;
        // The name is r and the number of the enum value, with no extension, so the format comes
        // from the request and not from the destination.
        request.destination = dir / "out" / fmt::format("r{}", static_cast<int>(format));
        ASSERT_TRUE(export_search_results_file(request));
    }
    // Three files from the loop and results.json from the first export.
    EXPECT_EQ(entries_in(dir / "out"), 4u);
    // r1 has to be the CSV file, so this line depends on the numbering of the enum.
    EXPECT_TRUE(testing::read_file_bytes(dir / "out/r1").starts_with("\"query\""));
}

TEST(SearchResultsFiles, RefusedExportsLeaveTheDestinationAlone) {
    ScratchDir dir;
    const auto destination = dir.write("out/results.json", "old");
    std::vector<SearchResultHit> hits(3);
    for (auto& hit : hits) hit.target = UnresolvedTarget{"x"};
    // The size limit is too small for three records, and the file already at the destination must
    // outlive the failure.
    SearchResultsExportRequest request{.results = std::make_shared<const std::vector<SearchResultHit>>(hits),
                                       .destination = destination,
                                       .size_limit = 300};
    const auto capped = export_search_results_file(request);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), "could not access the Search Results file: Search Results export exceeds 300 bytes");

    std::vector<SearchResultHit> too_many(100'001);
    request.results = std::make_shared<const std::vector<SearchResultHit>>(too_many);
    // Restores the normal size limit, so that the number of records is what fails.
    request.size_limit = results_export_size_limit;
    const auto refused = export_search_results_file(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the Search Results snapshot has too many records (100001; limit 100000)");

    // Back to three valid hits, so that the absent folder is the only fault.
    request.results = std::make_shared<const std::vector<SearchResultHit>>(hits);
    request.destination = dir / "missing/results.json";
    const auto no_folder = export_search_results_file(request);
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().starts_with("could not access the Search Results file: ")) << no_folder.error();

    // Checked after the three attempts: the old text is intact and no temporary file is left
    // beside it.
    EXPECT_EQ(testing::read_file_bytes(destination), "old");
    EXPECT_EQ(entries_in(dir / "out"), 1u);
}

TEST(SearchResultsFiles, ImportRefusesFilesPastTheSizeLimitBeforeParsing) {
    ScratchDir dir;
    SearchResultsArchive archive;
    const std::string text = json_of(archive);
    const auto exact = dir.write("exact.json", text);
    // The extra space is legal JSON whitespace, so this file is one byte over the limit and wrong
    // in no other way.
    const auto over = dir.write("over.json", text + " ");
    // A file exactly as long as the limit is accepted.
    const auto imported = import_search_results_file(exact, text.size());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(imported->entries.empty());
    const auto refused = import_search_results_file(over, text.size());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              fmt::format("the Search Results file is too large ({} bytes; limit {})", text.size() + 1, text.size()));
    const auto missing = import_search_results_file(dir / "none.json");
    ASSERT_FALSE(missing);
    // The tail is the usual POSIX text for a file that does not exist.
    EXPECT_EQ(missing.error(), "could not access the Search Results file: No such file or directory");
}

}  // namespace
}  // namespace quillmark
