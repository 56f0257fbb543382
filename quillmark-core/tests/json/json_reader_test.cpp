// The strict reader's grammar, depth limit, skipping and positions, through small records.
#include "quillmark/json/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quillmark/json/json_forms.hpp"

namespace quillmark::json {
namespace {

// Reads small JSON texts into two records and writes a record back as text, comparing results and
// error messages. RecordFields lists each record's members; read_value fills the record through a
// JsonReader, and finish follows where the end of the text matters. Errors stay in the reader, so
// a test asks it for ok or error afterwards. Probe holds a list of itself, which gives nesting of
// any depth from one type, and its non-zero defaults show which members the input left alone.
struct Probe {
    std::uint8_t small = 1;
    std::string text = "t";
    std::vector<Probe> children;
    bool operator==(const Probe&) const = default;
};

// The same members, read as a record that refuses anything unexpected.
struct StrictProbe {
    std::uint8_t small = 1;
    std::string text = "t";
    bool operator==(const StrictProbe&) const = default;
};

}  // namespace

// The unnamed namespace is closed before this point because a template cannot be specialised from
// inside a namespace nested in its own.
template <>
struct RecordFields<StrictProbe> {
    static constexpr std::string_view name = "StrictProbe";
    // Probe leaves this flag out. Here it also goes with refusing the array form, as the last test
    // expects.
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields = std::tuple{field("small", &StrictProbe::small), field("text", &StrictProbe::text)};
};

template <>
struct RecordFields<Probe> {
    static constexpr std::string_view name = "Probe";
    // The order matters: the writer emits members in this order, and an array such as [5] fills
    // them from the first one on.
    static constexpr auto fields =
        std::tuple{field("small", &Probe::small), field("text", &Probe::text), field("children", &Probe::children)};
};

namespace {

// Gives an empty string when the text is accepted. The result of read_value is ignored and finish
// runs even after a failure, so the first error has to survive that call for the cases below to
// match.
std::string read_error(std::string_view text) {
    JsonReader reader(text);
    Probe probe;
    read_value(reader, probe);
    reader.finish();
    return reader.error();
}

// Two levels give {"children":[{"children":[]}]}: all the openings come first, then the same
// number of closings.
std::string nested_children(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"children":[)";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text;
}

TEST(JsonReader, RefusesMalformedTextWithPosition) {
    struct Case {
        std::string_view text;
        std::string_view begins;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1"},
        {"   \n  ", "EOF while parsing a value at line 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} {}", "trailing characters"},
        {R"({"small": 1,})", "key must be a string"},
        {R"({"small" 1})", "expected `:`"},
        {R"({"small": 1 "text": "a"})", "expected `,` or `}`"},
        {R"({"children": [1 2]})", "invalid type: integer `1`, expected struct Probe"},
        {R"({"children": [{} {}]})", "expected `,` or `]`"},
        {R"({"children": [{},]})", "expected value"},
        {R"({"small": 1)", "EOF while parsing an object"},
        {R"({"small": tru})", "invalid literal at line 1 column"},
    };
    for (const auto& c : cases) {
        const std::string error = read_error(c.text);
        // The expected part may stand anywhere in the message; the check after the loop pins the
        // start for one case.
        EXPECT_TRUE(error.find(c.begins) != std::string::npos) << c.text << " gave: " << error;
    }
    EXPECT_TRUE(read_error("{} {}").starts_with("trailing characters at line 1 column"));
}

TEST(JsonReader, ErrorNamesLineAndColumnWhereReadingStopped) {
    EXPECT_EQ(read_error("{\n  \"small\": 300\n}"), "invalid value: integer `300`, expected u8 at line 2 column 14");
}

TEST(JsonReader, DepthLimitCountsBuiltContainersOnly) {
    // 64 nested records use 127 levels (an object and an array each, minus the last array).
    EXPECT_EQ(read_error(nested_children(64)), "");
    // Counted the same way, 65 records need 129 levels, so the two checks place the limit at 127
    // or 128.
    EXPECT_TRUE(read_error(nested_children(65)).starts_with("recursion limit exceeded"));
    // An unknown key's value may be nested far deeper: it is skipped without a limit.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_EQ(read_error(R"({"unknown": )" + deep + "}"), "");
    // Dropping one opening bracket leaves 4,999 against 5,000 closing ones, so a stray bracket
    // stands where a comma or the closing brace is due.
    EXPECT_NE(read_error(R"({"unknown": )" + deep.substr(1) + "}"), "");
}

TEST(JsonReader, SkipsUnknownKeysButNotMalformedValues) {
    JsonReader reader(R"({"x": {"a": [1, {"b": null}], "c": "\u00e9"}, "small": 7})");
    Probe probe;
    read_value(reader, probe);
    reader.finish();
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(probe.small, 7);
    EXPECT_EQ(probe.text, "t");
    // The doubled comma and, below, the key without a colon both lie inside values that are
    // skipped, so skipping has to check grammar too.
    EXPECT_NE(read_error(R"({"x": {"a": [1,, 2]}})"), "");
    EXPECT_NE(read_error(R"({"x": {"a" 1}})"), "");
}

TEST(JsonReader, PositionalFormFillsMissingTrailingMembers) {
    JsonReader reader(R"([5])");
    Probe probe;
    read_value(reader, probe);
    ASSERT_TRUE(reader.ok()) << reader.error();
    // Only the first member was given; text and children keep their defaults.
    EXPECT_EQ(probe, (Probe{5, "t", {}}));
    // Probe has three members, so the fourth element is refused instead of being dropped.
    EXPECT_TRUE(read_error(R"([5, "a", [], 4])").starts_with("trailing characters"));
}

TEST(JsonReader, StringsAreDecoded) {
    JsonReader reader(R"({"text": "a\"b\\c\n\u00e9\ud83d\ude00"})");
    Probe probe;
    read_value(reader, probe);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(probe.text, "a\"b\\c\n\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
    Probe probe{3, "q\"\\\b\f\n\r\t\x01\x1f\xC3\xA9", {Probe{}}};
    JsonWriter pretty;
    write_value(pretty, probe);
    EXPECT_EQ(pretty.text(),
              "{\n  \"small\": 3,\n  \"text\": \"q\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\xC3\xA9\",\n  \"children\": [\n"
              "    {\n      \"small\": 1,\n      \"text\": \"t\",\n      \"children\": []\n    }\n  ]\n}");
    JsonWriter compact(Layout::compact);
    write_value(compact, Probe{});
    EXPECT_EQ(compact.text(), R"({"small":1,"text":"t","children":[]})");
}

// Counting only gives the byte count of the text the writer would have kept, in both layouts,
// across the parts it drops and through escapes and text that is not ASCII.
TEST(JsonWriter, CountingOnlyGivesTheSizeOfTheFullText) {
    Probe probe{7, "plain", {}};
    // The four kinds of text alternate so that escapes, two-byte letters and plain runs of
    // changing length fall at many places in the output.
    for (int i = 0; i < 3000; ++i) {
        const std::string text = i % 4 == 0   ? "tab\tquote\"back\\slash\x01"
                                 : i % 4 == 1 ? "\xC3\xA9t\xC3\xA9 " + std::to_string(i)
                                 : i % 4 == 2
                                     ? "\b\f\n\r\x1f\x7f\x20/" + std::string(static_cast<std::size_t>(i % 5), '"')
                                     : std::string(static_cast<std::size_t>(i % 40), 'w');
        probe.children.push_back(Probe{static_cast<std::uint8_t>(i % 256), text, {Probe{}}});
    }
    for (const Layout layout : {Layout::pretty, Layout::compact}) {
        JsonWriter full(layout);
        write_value(full, probe);
        JsonWriter counting(layout);
        // Set before anything is written, so that the whole text is counted in this mode.
        counting.count_only();
        write_value(counting, probe);
        ASSERT_GT(full.text().size(), 128u * 1024) << "the text must be long enough to drop parts";
        EXPECT_EQ(counting.size(), full.text().size());
        EXPECT_EQ(full.size(), full.text().size());
        // In counting mode text holds less than was written, so the total has to come from size.
        EXPECT_LT(counting.text().size(), full.text().size());
    }
}

TEST(JsonReader, StrictRecordsRefuseUnknownMembersAndThePositionalForm) {
    // Members may come in any order, even in a strict record.
    EXPECT_EQ(read_json_text<StrictProbe>(R"({"text":"x","small":2})"), (StrictProbe{2, "x"}));
    const struct {
        std::string_view text;
        std::string_view begins;
    } cases[] = {
        {R"({"small":2,"other":1})", "unknown field `other`, expected one of `small`, `text` at line 1 column"},
        {R"([2,"x"])", "invalid type: sequence, expected struct StrictProbe"},
        {R"({"small":2} 1)", "trailing characters"},
        {R"({"small":2,"small":3})", "duplicate field `small`"},
    };
    for (const auto& c : cases) {
        // No separate finish is needed here: the case with a 1 after the object expects this call
        // itself to refuse trailing text.
        const auto read = read_json_text<StrictProbe>(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().starts_with(c.begins)) << c.text << ": " << read.error();
    }
    // A lenient record still skips what it does not know.
    EXPECT_TRUE(read_json_text<Probe>(R"({"small":2,"other":[1]})"));
}

}  // namespace
}  // namespace quillmark::json
