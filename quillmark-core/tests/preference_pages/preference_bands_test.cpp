// The bands of the main window run through the change sequence: the pair checks in slot order
// with their texts, nothing stored on a refusal, refill and clear buttons that store nothing, the
// date/time and link-scheme bands applying through their pages' handlers, and a write that did
// not happen never reported as saved.
#include "quillmark/preference_pages/preference_bands.hpp"

#include <gtest/gtest.h>

#include "preference_spy.hpp"

namespace quillmark {
namespace {

using testing::Spy;

// Looks the control up by its label on the named band and runs its handler on the spy's engine. An
// ASSERT here returns from this helper alone, so after a missing band or label the calling test
// goes on with its drafts unclicked.
void click(Spy& spy, std::string_view band, std::string_view label) {
    const PreferencePage* page = find_preference_band(band);
    ASSERT_NE(page, nullptr);
    const PreferenceItem* item = find_control(*page, label);
    ASSERT_NE(item, nullptr) << label;
    item->click(spy.engine);
}

TEST(PreferenceBands, PairCharactersAreExactlyOnePrintableCharacter) {
    struct Case {
        std::string text;
        std::optional<char32_t> character;
        bool refused;
    };
    // Length is counted in characters, not bytes: U+1F600 takes four UTF-8 bytes and passes, while
    // "ab" takes two and is refused. A lone space passes but " (" does not, so the text is not
    // trimmed first. Empty text is no error; it parses to "no character", which is how a slot
    // stays unused.
    const Case cases[] = {
        {"", std::nullopt, false},
        {"(", U'(', false},
        {" ", U' ', false},
        {"\u00AB", U'\u00AB', false},
        {"\U0001F600", U'\U0001F600', false},
        {"ab", std::nullopt, true},
        {" (", std::nullopt, true},
        {"\t", std::nullopt, true},
        {"\x7F", std::nullopt, true},
        {"\u0085", std::nullopt, true},
        {"\xFF", std::nullopt, true},
    };
    for (const auto& [text, character, refused] : cases) {
        // The slot number and the side serve the error text: 2 and "closing" come back in the
        // sentence expected below.
        const auto parsed = parse_pair_character(text, 2, "closing");
        if (refused) {
            ASSERT_FALSE(parsed) << text;
            EXPECT_EQ(parsed.error(), "Pair 2 closing value must be exactly one printable character.");
        } else {
            // A successful result holds an optional of its own, so success has to be asserted
            // before the dereference, and empty text then compares equal to nullopt.
            ASSERT_TRUE(parsed) << text;
            EXPECT_EQ(*parsed, character) << text;
        }
    }
}

TEST(PreferenceBands, ApplyChecksTheSlotsInOrderAndStoresAllThreeOrNothing) {
    struct Case {
        const char* name;
        std::array<const char*, 6> fields;  // open 1, close 1, open 2, close 2, open 3, close 3
        std::string_view message;
    };
    // Each case breaks one rule. In the last one slots 1 and 3 share the opener « but close
    // differently, so the opener alone decides what counts as a repeat.
    const Case cases[] = {
        {"two characters",
         {"<<", ">", "", "", "", ""},
         "Pair 1 opening value must be exactly one printable character."},
        {"tab on the closing side",
         {"<", "\t", "", "", "", ""},
         "Pair 1 closing value must be exactly one printable character."},
        {"slot 2 half filled after a valid slot 1",
         {"<", ">", "«", "", "", ""},
         "Pair 2 needs both an opening and closing character."},
        {"closing only", {"", "", "", "", "", "»"}, "Pair 3 needs both an opening and closing character."},
        {"repeated opener", {"«", "»", "", "", "«", ")"}, "Opening character « is used more than once."},
    };
    for (const auto& [name, fields, message] : cases) {
        Spy spy;
        // The six fields lie flat, two to a slot: slot 3 has i = 2 and reads fields 4 and 5.
        for (std::size_t i = 0; i < 3; ++i) {
            spy.drafts.custom_pair_open_text[i] = fields[2 * i];
            spy.drafts.custom_pair_close_text[i] = fields[2 * i + 1];
        }
        // The whole settings are copied so that a partial store shows up, such as slot 1 being
        // kept when slot 2 is refused.
        const Settings before = spy.settings;
        click(spy, "custom-pairs", "Apply");
        EXPECT_EQ(spy.drafts.custom_pairs_message, message) << name;
        EXPECT_EQ(spy.settings, before) << name;
        EXPECT_TRUE(spy.written.empty()) << name;
        EXPECT_TRUE(spy.statuses.empty()) << name;
    }

    // An empty slot between two filled ones is accepted, and a pair may open and close with the
    // same character.
    Spy spy;
    spy.drafts.custom_pair_open_text = {"«", "", "|"};
    spy.drafts.custom_pair_close_text = {"»", "", "|"};
    click(spy, "custom-pairs", "Apply");
    EXPECT_EQ(spy.drafts.custom_pairs_message, "Custom matched pairs saved.");
    EXPECT_EQ(spy.statuses, std::vector<std::string>{"Custom matched pairs saved"});
    // The empty middle slot keeps its place; the third pair does not move up.
    const std::array<CustomAutoInsertPair, 3> stored{{{U'\u00AB', U'\u00BB'}, {}, {U'|', U'|'}}};
    EXPECT_EQ(spy.settings.auto_insert.custom_pairs, stored);
    ASSERT_EQ(spy.written.size(), 1u);

    // The drafts a new opening loads show what was stored.
    PreferenceDrafts reloaded;
    load_custom_pair_drafts(spy.settings, reloaded);
    EXPECT_EQ(reloaded.custom_pair_open_text, (std::array<std::string, 3>{"«", "", "|"}));
    EXPECT_EQ(reloaded.custom_pair_close_text, (std::array<std::string, 3>{"»", "", "|"}));

    // Clearing comes after a successful Apply, so there are stored pairs that a wrong write would
    // lose. The single write counted below is still the one from Apply.
    click(spy, "custom-pairs", "Clear slots");
    EXPECT_EQ(spy.drafts.custom_pairs_message, "Custom slots cleared; choose Apply to save.");
    EXPECT_EQ(spy.drafts.custom_pair_open_text, (std::array<std::string, 3>{}));
    EXPECT_EQ(spy.settings.auto_insert.custom_pairs, stored);
    EXPECT_EQ(spy.written.size(), 1u);
}

TEST(PreferenceBands, AWriteThatDidNotHappenKeepsItsOwnTextOnBothBands) {
    for (const auto kind : {PersistOutcome::Kind::refused, PersistOutcome::Kind::failed}) {
        Spy spy;
        // This text has to reach both the band's message line and the status unchanged, in place
        // of the "saved" sentences.
        spy.outcome = {kind, "Settings could not be saved: disk full"};
        spy.drafts.custom_pair_open_text[0] = "<";
        spy.drafts.custom_pair_close_text[0] = ">";
        click(spy, "custom-pairs", "Apply");
        EXPECT_EQ(spy.drafts.custom_pairs_message, spy.outcome.text);
        EXPECT_EQ(spy.statuses.back(), spy.outcome.text);

        // The template gets past the band's own checks despite the spaces around it; otherwise the
        // message would be a check's text and not the outcome of the write.
        spy.drafts.search_engine_text = " https://example.org/?q={query} ";
        click(spy, "search-engine", "Apply");
        EXPECT_EQ(spy.drafts.search_engine_message, spy.outcome.text);
        EXPECT_EQ(spy.statuses.back(), spy.outcome.text);
    }
}

TEST(PreferenceBands, SearchEngineRestoreFillsTheDraftOnly) {
    Spy spy;
    // The stored template, the typed draft and the default are three different values, so the
    // checks can tell which one ended up where.
    spy.settings.selection_actions.search_url_template = "https://example.org/?q={query}";
    spy.drafts.search_engine_text = "typed";
    click(spy, "search-engine", "Restore default");
    EXPECT_EQ(spy.drafts.search_engine_text, Settings{}.selection_actions.search_url_template);
    EXPECT_EQ(spy.drafts.search_engine_message, "Default restored in the draft; choose Apply to save.");
    EXPECT_EQ(spy.settings.selection_actions.search_url_template, "https://example.org/?q={query}");
    EXPECT_TRUE(spy.written.empty());
    click(spy, "search-engine", "Apply");
    EXPECT_EQ(spy.drafts.search_engine_message, "Search engine template saved.");
    EXPECT_EQ(spy.settings.selection_actions.search_url_template, Settings{}.selection_actions.search_url_template);
}

// The refill and clear buttons of the date/time and link-scheme bands store nothing; their Apply
// is the page's (the same checks, texts and stored values).
TEST(PreferenceBands, DateTimeAndLinkSchemeBandsRefillWithoutStoringAndApplyAsTheirPages) {
    Spy spy;
    // The custom draft holds a format that Apply would refuse, as the long one shows below; the
    // refill replaces it without checking it.
    spy.drafts.date_time_short_text = "%Y";
    spy.drafts.date_time_custom_text = "%Q";
    click(spy, "date-time", "Reset defaults");
    EXPECT_EQ(spy.drafts.date_time_short_text, "%Y-%m-%d %H:%M");
    EXPECT_EQ(spy.drafts.date_time_long_text, "%A, %B %e, %Y %H:%M:%S");
    EXPECT_EQ(spy.drafts.date_time_custom_text, "%Y-%m-%dT%H:%M:%S%:z");
    EXPECT_EQ(spy.drafts.date_time_message, "Default formats loaded; choose Apply to save.");
    EXPECT_TRUE(spy.written.empty());

    // Only the long format is broken now, so the message must name that field. The comparison
    // stops at the prefix and leaves the reason after it open.
    spy.drafts.date_time_long_text = "%Q";
    click(spy, "date-time", "Apply");
    EXPECT_TRUE(spy.drafts.date_time_message.starts_with("Long format is invalid: ")) << spy.drafts.date_time_message;
    EXPECT_TRUE(spy.written.empty());
    spy.drafts.date_time_long_text = "%d.%m.%Y";
    click(spy, "date-time", "Apply");
    EXPECT_EQ(spy.drafts.date_time_message, "Date/time formats saved.");
    EXPECT_EQ(spy.statuses.back(), "Date/time insertion formats saved");
    EXPECT_EQ(spy.settings.date_time.long_format, "%d.%m.%Y");
    // The short format is the one the refill put in the draft; it is stored by the same Apply as
    // the long one.
    EXPECT_EQ(spy.settings.date_time.short_format, "%Y-%m-%d %H:%M");

    // Entries are split at the comma, lower-cased and stored with one trailing colon, whether or
    // not it was typed: "jira" becomes "jira:" and "Obsidian:" becomes "obsidian:".
    spy.drafts.link_schemes_text = "jira, Obsidian:";
    click(spy, "link-schemes", "Apply");
    EXPECT_EQ(spy.drafts.link_schemes_message, "Saved 2 custom schemes.");
    EXPECT_EQ(spy.settings.url.custom_schemes, (std::vector<std::string>{"jira:", "obsidian:"}));
    // Earlier Apply clicks have already written, so the count is remembered here and compared,
    // instead of expecting an empty list.
    const std::size_t writes = spy.written.size();
    click(spy, "link-schemes", "Clear");
    EXPECT_EQ(spy.drafts.link_schemes_text, "");
    EXPECT_EQ(spy.drafts.link_schemes_message, "Custom schemes cleared; choose Apply to save.");
    EXPECT_EQ(spy.settings.url.custom_schemes.size(), 2u);
    EXPECT_EQ(spy.written.size(), writes);
    // The leading digit gets the entry refused, and the write count stays where it was.
    spy.drafts.link_schemes_text = "9lives";
    click(spy, "link-schemes", "Apply");
    EXPECT_EQ(spy.drafts.link_schemes_message,
              "Invalid scheme '9lives'. Start with a letter and use only letters, digits, +, -, or .");
    EXPECT_EQ(spy.written.size(), writes);
}

}  // namespace
}  // namespace quillmark
