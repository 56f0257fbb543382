// The XML imports of user languages, Function List parsers and completion lists, through files
// written by each test into its own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "quillmark/language_import/udl_import.hpp"
#include "quillmark/languages/completion_query.hpp"

namespace quillmark {
namespace {

class UdlImport : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("qm-udl-") + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir_;
};

const std::string foo_language = R"(<?xml version="1.0"?>
<NotepadPlus><UserLang name=" Foo " ext="foo .FOO">
<Settings><Global caseIgnored="YES" forcePureLC="2" decimalSeparator="1"/><Prefix Keywords1="1"/></Settings>
<KeywordLists>
<Keywords name="Comments">00// 01 02((eol)) 03/* 04*/</Keywords>
<Keywords name="Delimiters">00" 01\ 02" 03' 05'</Keywords>
<Keywords name="Keywords1">if "end if" 'else if' "single"</Keywords>
</KeywordLists>
<Styles><WordsStyle name="Comments" fgColor="#FF8000" fontStyle="3" fontSize="5"/>
<WordsStyle name="COMMENTS" bgColor="ff8000" colorStyle="1" fontStyle="4" nesting="768"/>
<WordsStyle name="Keywords1" fontStyle="8" fontSize="72"/></Styles>
</UserLang></NotepadPlus>)";

TEST_F(UdlImport, ReadsTheLanguageAndStoresIt) {
    const auto result = import_user_language_files(default_settings(), std::vector{write("foo.xml", foo_language)});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, "Imported 1 user language: Foo");
    ASSERT_EQ(result->settings.user_languages.size(), 1u);
    const UserLanguage& foo = result->settings.user_languages[0];
    EXPECT_EQ(foo.extensions, (std::vector<std::string>{"foo"}));
    EXPECT_TRUE(foo.case_insensitive);
    EXPECT_EQ(foo.line_comment_position, LineCommentPosition::after_leading_whitespace);
    EXPECT_EQ(foo.numbers.decimal_separator, DecimalSeparator::comma);
    EXPECT_EQ(foo.line_comments, (std::vector<std::string>{"//"}));
    // The line-end close markers are read, but normalisation drops them as blank words.
    EXPECT_TRUE(foo.line_comment_close.empty());
    const auto document = parse_udl_document(foo_language);
    ASSERT_TRUE(document);
    EXPECT_EQ(read_user_languages(**document, 128).at(0).line_comment_close,
              (std::vector<std::string>{"\r\n", "\n", "\r"}));
    ASSERT_EQ(foo.block_comments.size(), 1u);
    ASSERT_EQ(foo.delimiters.size(), 2u);
    EXPECT_EQ(foo.delimiters[0].escape, std::optional<std::string>("\\"));
    EXPECT_EQ(foo.delimiters[1].style_group, 2);
    EXPECT_FALSE(foo.delimiters[1].escape);
    EXPECT_EQ(foo.keyword_groups[0], (std::vector<std::string>{"if", "single"}));
    ASSERT_EQ(foo.multi_part_keywords[0].size(), 2u);
    EXPECT_TRUE(foo.prefix_keywords[0]);
    // Of two styles named alike the later wins; colorStyle 1 keeps only the foreground.
    const SyntaxTextStyle comments = foo.styles.at("COMMENTS");
    EXPECT_FALSE(comments.background);
    EXPECT_EQ(comments.underline, std::optional<bool>(true));
    EXPECT_EQ(foo.styles.at("KEYWORDS1").bold, std::optional<bool>(false));
    EXPECT_EQ(foo.styles.at("KEYWORDS1").font_size, std::optional<std::uint8_t>(72));
    EXPECT_EQ(foo.nesting.at("COMMENTS"), 768u);
}

// A keyword list past the 4,096-word limit keeps its smallest distinct words, sorted, whatever
// order, repeats, quoting or non-ASCII separators the file has.
TEST_F(UdlImport, LongKeywordListsKeepTheirSmallestDistinctWords) {
    std::vector<std::string> words;
    for (int i = 0; i < 6000; ++i) words.push_back("k" + std::to_string(100000 + i * 7919 % 6000));
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        list += i % 5 == 0 ? "\"" + word + "\"" : word;  // quoted single words count as words
        list += i % 3 == 0 ? "\u00A0" : " ";             // a no-break space separates like a space
        if (i % 11 == 0) list += word + "\t";            // repeats
    }
    const std::string xml = "<NotepadPlus><UserLang name=\"Long\"><KeywordLists><Keywords name=\"Keywords1\">" + list +
                            "</Keywords></KeywordLists></UserLang></NotepadPlus>";
    const auto result = import_user_language_files(default_settings(), std::vector{write("long.xml", xml)});
    ASSERT_TRUE(result) << result.error();
    std::vector<std::string> expected = words;
    std::ranges::sort(expected);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    expected.resize(4096);
    EXPECT_EQ(result->settings.user_languages.at(0).keyword_groups.at(0), expected);
}

// The cut is checked against a sort of every word, for lists whose words tie on long common
// prefixes, repeat around the 4,096th word, are not ASCII or sit at the length limit, each list
// read after another with larger or smaller words.
TEST_F(UdlImport, KeywordCutMatchesASortOfEveryWord) {
    const auto spread = [](std::vector<std::string> words) {  // a fixed shuffle
        std::vector<std::string> out;
        for (std::size_t i = 0; i < words.size(); ++i) out.push_back(words[i * 7919 % words.size()]);
        return out;
    };
    std::vector<std::string> prefixes;  // equal in the first 8 or 16 bytes, or prefixes of each other
    for (int i = 0; i < 4000; ++i) {
        prefixes.push_back(std::string(16, 'p') + std::to_string(i));
        prefixes.push_back("pppppppp" + std::to_string(i % 700));
        prefixes.push_back(std::string(static_cast<std::size_t>(1 + i % 24), 'p'));
    }
    std::vector<std::string> repeats;  // descending, so that every word is taken and compacted again
    for (int round = 0; round < 4; ++round) {
        for (int i = 6000; i-- > 0;) {
            repeats.push_back("r" + std::to_string(100000 + i));
            if (i == 4095 || i == 4096) repeats.insert(repeats.end(), 50, "r" + std::to_string(100000 + i));
        }
    }
    std::vector<std::string> lengths;  // around the 8- and 16-byte keys and the 256-byte limit
    for (int i = 0; i < 5000; ++i) lengths.push_back("x" + std::to_string(i * 37 % 5000));
    for (const std::size_t n : {7u, 8u, 9u, 15u, 16u, 17u, 255u, 256u, 257u, 300u}) {
        lengths.push_back(std::string(n, 'x'));
        lengths.push_back(std::string(n - 1, 'x') + "0");
    }
    std::vector<std::string> unicode;  // multi-byte words and prefixes of them
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        unicode.push_back(i % 3 == 0 ? "\u00e9" + n : i % 3 == 1 ? "ab\u4e2d" + n : "abcdefg\u00e9" + n);
    }
    const std::vector<std::string> separators = {" ", "\t", "\n", "\u00A0", "\u3000", "\u2028", "  \r\n"};
    struct List {
        std::string file;
        std::string group;
        std::vector<std::string> words;
    };
    const std::vector<List> lists = {{"a.xml", "Keywords1", spread(prefixes)},
                                     {"a.xml", "Keywords2", repeats},
                                     {"b.xml", "Keywords1", spread(lengths)},
                                     {"b.xml", "Keywords2", spread(unicode)}};
    std::map<std::string, std::string> files;
    for (const List& list : lists) {
        std::string& xml = files[list.file];
        if (xml.empty()) xml = "<NotepadPlus><UserLang name=\"" + list.file + "\"><KeywordLists>";
        xml += "<Keywords name=\"" + list.group + "\">";
        for (std::size_t i = 0; i < list.words.size(); ++i) {
            xml += i % 13 == 0 ? "'" + list.words[i] + "'" : list.words[i];
            xml += separators[i % separators.size()];
        }
        xml += "</Keywords>";
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, xml] : files)
        paths.push_back(write(name, xml + "</KeywordLists></UserLang></NotepadPlus>"));
    const auto result = import_user_language_files(default_settings(), paths);
    ASSERT_TRUE(result) << result.error();
    const auto& languages = result->settings.user_languages;
    for (const List& list : lists) {
        SCOPED_TRACE(list.file + " " + list.group);
        std::vector<std::string> expected;
        for (const std::string& word : list.words)
            if (word.size() <= 256) expected.push_back(word);
        std::ranges::sort(expected);
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_GT(expected.size(), 4096u);
        expected.resize(4096);
        const auto language = std::ranges::find(languages, list.file, &UserLanguage::name);
        ASSERT_NE(language, languages.end());
        EXPECT_EQ(language->keyword_groups.at(list.group == "Keywords1" ? 0 : 1), expected);
    }
}

// Once 4,096 distinct words are known, each later word is first judged by the eight bytes at its
// start, whatever follows it: words cut short from the largest kept one, one byte off it, or
// longer, after each kind of white space, are kept or dropped as a sort of every word would, also
// where that word is short or holds control characters, which sort below white space.
TEST_F(UdlImport, WordsNearTheLargestKeptWordAreJudgedAsASortWould) {
    const auto plain = [](char c) {  // a byte that may stand anywhere in a word of the list
        return c > 0 && c != ' ' && (c < '\t' || c > '\r') && c != '"' && c != '\'';
    };
    const std::vector<std::string> separators = {" ", "\t", "\n", "\x0B", "  ", "\x0C"};
    const std::vector<std::string> largest_kept = {"m",      "mmmmmmm",     "mmmmmmmm",      "mmmmmmmmm",  "mm\x01mm",
                                                   "m\x1Fm", "mmmmmmm\x02", "mmmmmmmm\x01m", "m\x7Fm\x0Em"};
    for (const std::string& largest : largest_kept) {
        SCOPED_TRACE(::testing::PrintToString(largest));
        // The words kept first lie between every later word below the largest one and that one, so
        // that each later word below it must replace one of them.
        std::string below = largest;
        --below.back();
        std::vector<std::string> words;
        for (int i = 0; i < 4095; ++i) words.push_back(below + std::to_string(10000 + i));
        words.push_back(largest);
        for (int i = 0; i < 13000; ++i) words.push_back("z" + std::to_string(10000 + i));
        std::vector<std::string> near;
        for (std::size_t n = 1; n <= largest.size(); ++n) {
            const std::string head = largest.substr(0, n);
            near.push_back(head);
            for (const char extra : {'\x01', '\x1F', '!', 'm', '~'}) near.push_back(head + extra);
            for (const int step : {-1, 1}) {
                std::string off = head;
                off.back() = static_cast<char>(off.back() + step);
                if (plain(off.back())) near.push_back(off);
            }
        }
        std::string list;
        for (std::size_t i = 0; i < words.size(); ++i) list += words[i] + separators[i % separators.size()];
        for (std::size_t round = 0; round < separators.size(); ++round) {  // each word at other offsets
            for (std::size_t i = 0; i < near.size(); ++i) {
                list += near[i] + separators[(i + round) % separators.size()];
                words.push_back(near[i]);
            }
        }
        const std::string xml = "<UserLang name=\"N\"><Keywords name=\"Keywords1\">" + list + "</Keywords></UserLang>";
        const auto document = parse_udl_document(xml);
        ASSERT_TRUE(document) << document.error();
        const auto languages = read_user_languages(**document, 1);
        ASSERT_EQ(languages.size(), 1u);
        std::ranges::sort(words);
        words.erase(std::unique(words.begin(), words.end()), words.end());
        words.resize(4096);
        EXPECT_EQ(languages[0].keyword_groups.at(0), words);
    }
}

// Words of every length up to 20 bytes start at every offset of the list, so that they end inside
// and past each 64-byte stretch of it; bytes that may end a word but do not (a control character,
// DEL, a non-ASCII letter, a quote inside a word) sit at every place in them, between separators of
// every kind of ASCII white space, and a few words pass the 256-byte limit.
TEST_F(UdlImport, WordsAreSplitAlikeWhereverTheyLieInTheList) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::vector<std::string> separators = {" ", "\t", "\n", "\r\n", "\x0B", "\x0C", "   "};
    const std::vector<std::string> inserts = {"\x01", "\x7F", "\u00e9", "'", "\x1F"};
    std::string list;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string word;
        const std::size_t length = i % 97 == 0 ? 255 + i % 3 : 1 + i * 7 % 20;
        for (std::size_t k = 0; k < length; ++k) word += letters[(i + k * 5) % letters.size()];
        if (i % 3 == 0 && length > 1) word.insert(1 + i % (length - 1), inserts[i / 3 % inserts.size()]);
        list += word + separators[i % separators.size()];
        words.push_back(word);
    }
    const std::string xml = "<NotepadPlus><UserLang name=\"Split\"><KeywordLists><Keywords name=\"Keywords1\">" + list +
                            "</Keywords></KeywordLists></UserLang></NotepadPlus>";
    const auto result = import_user_language_files(default_settings(), std::vector{write("split.xml", xml)});
    ASSERT_TRUE(result) << result.error();
    std::vector<std::string> expected;
    for (const std::string& word : words)
        if (word.size() <= 256) expected.push_back(word);
    std::ranges::sort(expected);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_LT(expected.size(), 4096u);
    EXPECT_EQ(result->settings.user_languages.at(0).keyword_groups.at(0), expected);
}

// Each list is read after every number of leading spaces up to 80, and followed by a tab or not,
// so that each word, quote and non-ASCII byte lies at every place around each 64-byte stretch
// and near the end of the list.
TEST_F(UdlImport, QuotesAndNonAsciiBytesSplitAlikeAtEveryOffset) {
    const std::string long_word(70, 'w');
    const std::string over_limit(257, 'o');
    struct Case {
        std::string list;
        std::vector<std::string> words;
        std::vector<MultiPartKeyword> multi;
    };
    const std::vector<Case> cases = {
        {"a bb ccccccc dddddddd eeeeeeeee fffffffffffffff gggggggggggggggg hhhhhhhhhhhhhhhhh",
         {"a", "bb", "ccccccc", "dddddddd", "eeeeeeeee", "fffffffffffffff", "gggggggggggggggg", "hhhhhhhhhhhhhhhhh"},
         {}},
        {"x " + long_word + " " + over_limit + " y", {long_word, "x", "y"}, {}},
        {"x \"two words\" 'single' \"open", {"\"open", "single", "x"}, {{{"two", "words"}, true}}},
        {"it's a\"b 'p  q'r \"s\"t", {"a\"b", "it's", "r", "s", "t"}, {{{"p", "q"}, false}}},
        {"a\u00A0b\u3000c d\u2028e", {"a", "b", "c", "d", "e"}, {}},
        {"caf\u00e9 na\u00efve x \u00e9 'p \u00e9' y",
         {"caf\u00e9", "na\u00efve", "x", "y", "\u00e9"},
         {{{"p", "\u00e9"}, false}}},
        {"a\x01"
         "b c\x7F"
         "d\te\nf\x0B"
         "g\x0Ch",
         {"a\x01"
          "b",
          "c\x7F"
          "d",
          "e", "f", "g", "h"},
         {}},
        {"'' \"\" ' ' z", {"z"}, {}},
    };
    for (const Case& c : cases) {
        for (std::size_t pad = 0; pad <= 80; ++pad) {
            for (const std::string end : {"", "\t"}) {
                SCOPED_TRACE(c.list + " after " + std::to_string(pad) + " spaces" + (end.empty() ? "" : " and a tab"));
                const std::string xml = "<UserLang name=\"S\"><Keywords name=\"Keywords1\">" + std::string(pad, ' ') +
                                        c.list + end + "</Keywords></UserLang>";
                const auto document = parse_udl_document(xml);
                ASSERT_TRUE(document) << document.error();
                const auto languages = read_user_languages(**document, 1);
                ASSERT_EQ(languages.size(), 1u);
                EXPECT_EQ(languages[0].keyword_groups.at(0), c.words);
                EXPECT_EQ(languages[0].multi_part_keywords.at(0), c.multi);
            }
        }
    }
}

TEST_F(UdlImport, RefusalsStoreNothing) {
    const std::string big(udl_import_byte_limit + 1, ' ');
    std::string nodes = "<r>";
    for (int i = 0; i < 65'536; ++i) nodes += "<a/>";
    nodes += "</r>";
    const auto fifo = dir_ / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {write("big.xml", big), (dir_ / "big.xml").string() + " exceeds the 1048576 byte UDL import limit"},
        {write("latin.xml", "<r>\xE9</r>"), (dir_ / "latin.xml").string() + " is not valid UTF-8 XML"},
        {write("dtd.xml", "<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>"),
         "UDL XML is invalid: document type declarations are not allowed"},
        {write("nodes.xml", nodes), "UDL XML contains more than 65536 nodes"},
        {fifo, "could not read " + fifo.string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        const auto result =
            import_user_language_files(default_settings(), std::vector{write("ok.xml", foo_language), c.path});
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(import_user_language_files(default_settings(), std::vector{write("blank.xml", "<UserLang name='  '/>")})
                  .error(),
              "the selected XML did not define or update a named user language");
    EXPECT_TRUE(import_user_language_files(default_settings(), std::vector{write("bad.xml", "<a>")})
                    .error()
                    .starts_with("UDL XML is invalid: "));
    const std::vector<std::filesystem::path> too_many(33, write("ok.xml", foo_language));
    EXPECT_EQ(import_user_language_files(default_settings(), too_many).error(), "select at most 32 XML files at once");
}

// The node count takes the document, every element and every run of text, white space between
// elements included (text and CDATA side by side are one run); attributes are no nodes.
TEST(UdlDocumentNodes, WhiteSpaceBetweenElementsCountsAsText) {
    const auto lines = [](int elements) {
        std::string xml = "<r a='1' b='2'>\n";
        for (int i = 0; i < elements; ++i) xml += "<a/>\n";
        return xml + "</r>";
    };
    // The document, the root, n elements and n + 1 runs of white space: 2n + 3 nodes.
    EXPECT_TRUE(parse_udl_document(lines(32'766)));
    EXPECT_EQ(parse_udl_document(lines(32'767)).error(), "UDL XML contains more than 65536 nodes");
    std::string runs = "<r>";
    for (int i = 0; i < 32'767; ++i) runs += "t<![CDATA[c]]><a/>";
    EXPECT_TRUE(parse_udl_document(runs + "</r>")) << "each text beside its CDATA is one node";
    // The white space is counted, not read: a keyword list's CDATA after a line break is its text.
    const auto document = parse_udl_document(
        "<UserLang name='S'>\n  <Keywords name='Keywords1'>\n    <![CDATA[if else]]>\n  </Keywords>\n</UserLang>");
    ASSERT_TRUE(document);
    const auto languages = read_user_languages(**document, 1);
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0].keyword_groups.at(0), (std::vector<std::string>{"else", "if"}));
}

TEST_F(UdlImport, LanguageLimitIsRefusedInsteadOfDroppedAtTheNextStart) {
    Settings settings = default_settings();
    for (int i = 0; i < 128; ++i) {
        UserLanguage language;
        language.name = "L" + std::to_string(i);
        settings.user_languages.push_back(language);
    }
    const auto result = import_user_language_files(settings, std::vector{write("foo.xml", foo_language)});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "user language limit of 128 would be exceeded");
    // Replacing a stored language keeps the count and is allowed.
    settings.user_languages.back().name = "FOO";
    EXPECT_TRUE(import_user_language_files(settings, std::vector{write("foo.xml", foo_language)}));
}

TEST_F(UdlImport, FunctionListsAttachByNameOrAssociationWithWarnings) {
    const auto parsers = write("Rules.XML", R"(<root>
<parser id="x/rules" commentExpr="#.*"><function mainExpr="("/><function/><classRange mainExpr="class"><className><nameExpr>\w+</nameExpr></className></classRange></parser>
<parser id="other" userDefinedLangName="Nobody"><function mainExpr="f"/></parser>
<association id="dir/rules.xml" userDefinedLangName="foo"/>
<association id="missing" userDefinedLangName="Foo"/></root>)");
    const auto result =
        import_user_language_files(default_settings(), std::vector{write("foo.xml", foo_language), parsers});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, "Imported 1 user language: Foo (4 warning(s))");
    EXPECT_EQ(
        result->warnings,
        (std::vector<std::string>{
            "unsupported or malformed Function List function main expression will be skipped",
            "empty Function List function main expression ignored", "Function List parser targets unknown UDL 'Nobody'",
            "Function List association for 'Foo' references a parser file that was not imported"}));
    // Both parsers come from rules.xml: the association takes the one read last.
    const auto& definition = result->settings.user_languages[0].function_list;
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->functions, (std::vector<FunctionListRule>{FunctionListRule{"f", {}}}));
    EXPECT_FALSE(definition->comment_expression);
}

// Two languages read the plural, each name once in the order of its last change; the warning list
// keeps its first 16 and the status counts those.
TEST_F(UdlImport, StatusNamesEachLanguageOnceAndCountsAtMostSixteenWarnings) {
    std::string unknown = "<r>";
    for (int i = 0; i < 20; ++i)
        unknown += "<parser userDefinedLangName=\"Nope" + std::to_string(i) + "\"><function mainExpr=\"f\"/></parser>";
    unknown += "</r>";
    const auto result = import_user_language_files(
        default_settings(), std::vector{write("foo.xml", foo_language), write("bar.xml", "<UserLang name='Bar'/>"),
                                        write("again.xml", "<UserLang name='FOO'/>"), write("p.xml", unknown)});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, "Imported 2 user languages: Bar, FOO (16 warning(s))");
    ASSERT_EQ(result->warnings.size(), 16u);
    EXPECT_EQ(result->warnings.front(), "Function List parser targets unknown UDL 'Nope0'");
    EXPECT_EQ(result->warnings.back(), "Function List parser targets unknown UDL 'Nope15'");
}

TEST_F(UdlImport, ParserRuleAndExpressionLimits) {
    std::string functions;
    for (int i = 0; i < 70; ++i) functions += "<function mainExpr=\"f" + std::to_string(i) + "\"/>";
    const std::string parsers = "<r><parser userDefinedLangName=\"Foo\">" + functions +
                                "<classRange mainExpr=\"c\"/></parser><parser userDefinedLangName=\"Foo\">"
                                "<classRange mainExpr=\"c\">" +
                                functions + "</classRange></parser></r>";
    auto result = import_user_language_files(default_settings(),
                                             std::vector{write("foo.xml", foo_language), write("p.xml", parsers)});
    ASSERT_TRUE(result) << result.error();
    // The second parser (attached last) keeps its class with 63 functions; 7 warnings follow.
    const auto& definition = *result->settings.user_languages[0].function_list;
    ASSERT_EQ(definition.classes.size(), 1u);
    EXPECT_EQ(definition.classes[0].functions.size(), 63u);
    EXPECT_EQ(result->warnings, std::vector<std::string>(
                                    7, "extra Function List rules were ignored because the parser limit was reached"));
    // Past 256 checked expressions in one import, the rest are dropped with one warning each.
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "<function mainExpr=\"g" + std::to_string(i) + "\"/>";
    std::string many = "<r>";
    for (int p = 0; p < 5; ++p) many += "<parser userDefinedLangName=\"Foo\">" + sixty + "</parser>";
    many += "</r>";
    result = import_user_language_files(default_settings(),
                                        std::vector{write("foo.xml", foo_language), write("many.xml", many)});
    ASSERT_TRUE(result) << result.error();
    ASSERT_FALSE(result->warnings.empty());
    EXPECT_EQ(result->warnings.front(),
              "extra Function List expressions were ignored because the compile limit was reached");
}

// The built-in Raku list, whole: its environment, the 41 plain keywords and the 8 functions with their
// one overload each, sorted by name; it serves Raku only while no list named Raku is imported.
TEST(RakuCompletionList, EveryKeywordAndFunctionOfTheList) {
    const std::string plain =
        "also augment class constant do else enum for given grammar has if is method module multi my need our "
        "package proto regex repeat return role rule state sub submethod subset temp token try unit unless use when "
        "whenever while with without";
    struct Function {
        const char* name;
        std::vector<std::string> parameters;
        const char* description;
    };
    const Function functions[] = {
        {"note", {"value"}, "Write a value to the error stream."},
        {"open", {"path", "mode"}, "Open a file handle."},
        {"print", {"value"}, "Write a value without a trailing newline."},
        {"prompt", {"message"}, "Read one line after an optional prompt."},
        {"put", {"value"}, "Write a string with a trailing newline."},
        {"say", {"value"}, "Write a gist value with a trailing newline."},
        {"slurp", {"path"}, "Read a file in one operation."},
        {"spurt", {"path", "data"}, "Write a file in one operation."},
    };
    std::vector<ApiKeyword> expected;
    for (std::size_t at = 0; at < plain.size();) {
        const std::size_t end = std::min(plain.find(' ', at), plain.size());
        expected.push_back(ApiKeyword{plain.substr(at, end - at), false, {}});
        at = end + 1;
    }
    ASSERT_EQ(expected.size(), 41u);
    for (const Function& f : functions)
        expected.push_back(ApiKeyword{f.name, true, {ApiOverload{"", f.description, f.parameters}}});
    std::ranges::stable_sort(expected, {}, &ApiKeyword::name);

    const auto raku = language_completion_keywords({}, "rAKU");
    ASSERT_TRUE(raku);
    EXPECT_EQ(*raku, (CompletionApi{"Raku", false, "(", ")", ",", "-", expected}));
    EXPECT_FALSE(language_completion_keywords({}, "Perl"));
    const std::vector<CompletionApi> imported = {CompletionApi{"raku", true, "[", "]", ";", "", {}}};
    EXPECT_EQ(language_completion_keywords(imported, "Raku"), imported[0]);
}

TEST_F(UdlImport, CompletionListsImportQueryAndRemove) {
    const auto path = write("api.xml", R"xml(<NotepadPlus><AutoComplete>
<Environment ignoreCase="no" startFunc="(" stopFunc=")" paramSeparator=","/>
<KeyWord name="print"><Overload retVal="int" descr="Prints."><Param name="a"/><Param name="b"/></Overload></KeyWord>
<KeyWord name="Print"/><KeyWord name="  "/><KeyWord name=" printf " func="yes"/></AutoComplete></NotepadPlus>)xml");
    auto imported = import_completion_api_file(default_settings(), "Foo", path);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->status, "Imported 3 Foo API keywords (2 functions)");
    const auto api = language_completion_keywords(imported->settings.completion_apis, "FOO");
    ASSERT_TRUE(api);
    const std::string text = "x = pri";
    const auto candidates = completion_candidates(*api, text, text.size());
    EXPECT_EQ(candidates.prefix, "pri");
    EXPECT_EQ(candidates.candidates, (std::vector<std::string>{"print", "printf"}));
    const std::string call = "print(g(1, 2), \"a,\\\"b\", ";
    const auto hint = parameter_hint_at_caret(*api, call, call.size());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->active_parameter, 2u);
    EXPECT_EQ(hint->signatures, std::vector<std::string>{"int print(a, b)\nPrints."});
    EXPECT_FALSE(parameter_hint_at_caret(*api, "print(1) ", 9));
    EXPECT_EQ(completion_candidates(*api, "x ", 2).candidates.size(), 0u);
    EXPECT_EQ(import_completion_api_file(default_settings(), "Foo", write("none.xml", "<AutoComplete/>")).error(),
              "the auto-completion definition does not contain any named keywords");
    EXPECT_EQ(import_completion_api_file(default_settings(), "Foo", write("no.xml", "<x/>")).error(),
              "the XML does not contain a NotepadPlus/AutoComplete definition");
    const auto removed = remove_completion_api(imported->settings, "foo");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->settings.completion_apis.empty());
    EXPECT_EQ(removed->status, "Removed foo completion API");
    EXPECT_TRUE(language_completion_keywords({}, "raku"));
}

TEST_F(UdlImport, OversizeSettingsAreRefusedBeforeAnythingChanges) {
    Settings settings = default_settings();
    UserLanguage huge;
    huge.name = "Huge";
    huge.keyword_groups.assign(8, std::vector<std::string>(4096, std::string(256, 'k')));
    settings.user_languages.push_back(huge);
    const auto removed = remove_user_language(settings, "other");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "profile settings exceed the 8388608-byte limit");
}

}  // namespace
}  // namespace quillmark
