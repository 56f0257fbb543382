// The Style Configurator's fields and operations on a real settings record: loading from the
// stored override or the theme's defaults, the ordered field checks with their texts, what an
// applied override stores, the cap of 100 stored overrides, writes that do not happen, Reset,
// and the preview's font size.
#include "quillmark/styles/style_editor.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillmark {
namespace {

// Records what the operations hand to their ports; the write's outcome is chosen per test.
struct Recorder {
    // Left untouched, this stands for a successful write: the tests that expect true from apply or
    // reset never set it.
    PersistOutcome outcome;
    int writes = 0;
    std::vector<std::vector<SyntaxStyleOverride>> pushed;
    // One shared list for the five ports, so a test can check the order of calls across them and
    // not just that they happened.
    std::vector<std::string> steps;
    std::string status;

    // The callbacks capture this recorder by pointer, so it must outlive the returned ports and
    // stay in place. Because persist reads outcome when it is called, a test may also change the
    // outcome after taking the ports.
    StyleEditorPorts ports() {
        StyleEditorPorts ports;
        ports.persist = [this](const Settings&) {
            ++writes;
            steps.push_back("persist");
            return outcome;
        };
        ports.push_overrides = [this](const std::vector<SyntaxStyleOverride>& list) {
            // A copy is kept, so later changes to the settings' list cannot alter what was
            // recorded for this push.
            pushed.push_back(list);
            steps.push_back("push");
        };
        ports.set_status = [this](std::string text) {
            status = std::move(text);
            steps.push_back("status");
        };
        ports.bump_revision = [this] { steps.push_back("revision"); };
        ports.bump_trigger = [this] { steps.push_back("trigger"); };
        return ports;
    }
};

// Gives fields with only the pair chosen. The texts and toggles stay at their defaults, so most
// tests call load next to fill them.
StyleEditorFields selection(LanguageId language, SyntaxCategory category) {
    return StyleEditorFields{.language = language, .category = category};
}

TEST(StyleEditor, LoadShowsTheThemeDefaultsOrTheStoredOverride) {
    Settings settings;
    settings.editor.theme = Theme::dark;
    settings.editor.font_size = 13;
    StyleEditorFields fields = selection(LanguageId::python, SyntaxCategory::keywords);
    // Stale values are planted on purpose: the whole-struct comparison below passes only if load
    // clears both the message and the bold toggle.
    fields.message = "left over";
    fields.bold = true;
    load_style_editor_entry(settings, fields);
    // With no stored override the colours come from the theme and the size from the editor
    // settings, and the toggles are off. The extra parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(fields, (StyleEditorFields{.language = LanguageId::python,
                                         .category = SyntaxCategory::keywords,
                                         .foreground = "#C678DD",
                                         .background = "#282C34",
                                         .font_family = "Consolas",
                                         .font_size = "13"}));
    settings.editor.theme = Theme::light;
    load_style_editor_entry(settings, fields);
    EXPECT_EQ(fields.foreground, "#8135A8");
    EXPECT_EQ(fields.background, "#FFFFFF");

    // The override sets no foreground and stores bold as an explicit false, so the load must tell
    // an unset value from one that is set but off.
    settings.styles.overrides = {{LanguageId::python, SyntaxCategory::keywords,
                                  SyntaxTextStyle{.background = SyntaxColor{10, 0, 255}, .bold = false, .italic = true},
                                  "Fira Code", 20}};
    load_style_editor_entry(settings, fields);
    // The unset foreground still shows the light theme's colour with its toggle off, while the
    // stored parts switch their toggles on. The colour bytes 10, 0, 255 become the two-digit hex
    // pairs 0A, 00, FF.
    EXPECT_EQ(fields, (StyleEditorFields{.language = LanguageId::python,
                                         .category = SyntaxCategory::keywords,
                                         .foreground = "#8135A8",
                                         .background_on = true,
                                         .background = "#0A00FF",
                                         .italic = true,
                                         .font_family_on = true,
                                         .font_family = "Fira Code",
                                         .font_size_on = true,
                                         .font_size = "20"}));
    // The four are background, italic, family and size. The stored bold = false does not count,
    // since its toggle is off.
    EXPECT_EQ(count_active_style_fields(fields), 4);
}

TEST(StyleEditor, OpeningSelectsTheActiveLanguageUnlessPlainTextAndDropsUnappliedTyping) {
    Settings settings;
    StyleEditorFields fields = selection(LanguageId::go, SyntaxCategory::strings);
    // This text was never applied, so opening must replace it with the default colour for Go
    // strings.
    fields.foreground = "typed";
    open_style_editor_entry(settings, fields, LanguageId::plain_text);
    EXPECT_EQ(fields.language, LanguageId::go);
    EXPECT_EQ(fields.foreground, "#147446");
    // No active language behaves like plain text: the earlier selection is kept.
    open_style_editor_entry(settings, fields, std::nullopt);
    EXPECT_EQ(fields.language, LanguageId::go);
    open_style_editor_entry(settings, fields, LanguageId::rust);
    EXPECT_EQ(fields.language, LanguageId::rust);
    // Opening changes the language only; the category chosen before survives.
    EXPECT_EQ(fields.category, SyntaxCategory::strings);
}

// The checks run in the order foreground, background, family, size, and the first failure decides
// the message. Two cases break two fields at once to pin that order, for example a bad family with
// size 1 reports the family.
TEST(StyleEditor, ApplyChecksTheFieldsInOrderAndStoresNothingOnARefusal) {
    struct Case {
        const char* name;
        std::function<void(StyleEditorFields&)> edit;
        // A view is enough because the message strings below are declared before the cases and
        // outlive them.
        std::string_view message;
    };
    const std::string foreground = "Foreground must use #RRGGBB notation.";
    const std::string background = "Background must use #RRGGBB notation.";
    // The escape takes exactly four hex digits, so this reads as an en dash followed by 80, and
    // the size text below as 6, a dash and 72.
    const std::string font_name = "Font name must contain 1\u201380 characters.";
    const std::string font_size = "Font size must be 6\u201372.";
    // The size must be a whole number in digits with at most one leading plus, so 12.0 and 1e2
    // fail even though the preview accepts such forms. The case of 300 guards against narrowing
    // before the range check: cut to eight bits it would become 44, which lies inside 6 to 72. The
    // 400 nines do the same for numbers too long for an integer type.
    const Case cases[] = {
        {"empty foreground", [](auto& f) { f.foreground_on = true, f.foreground = ""; }, foreground},
        {"three digits", [](auto& f) { f.foreground_on = true, f.foreground = "#abc"; }, foreground},
        {"eight digits", [](auto& f) { f.foreground_on = true, f.foreground = "#11223344"; }, foreground},
        {"0x prefix", [](auto& f) { f.foreground_on = true, f.foreground = "0x123456"; }, foreground},
        {"lone sign", [](auto& f) { f.background_on = true, f.background = "#"; }, background},
        {"two signs", [](auto& f) { f.background_on = true, f.background = "##123456"; }, background},
        {"foreground before background",
         [](auto& f) { f.foreground_on = f.background_on = true, f.foreground = f.background = "x"; }, foreground},
        {"blank family", [](auto& f) { f.font_family_on = true, f.font_family = "   "; }, font_name},
        {"81 characters", [](auto& f) { f.font_family_on = true, f.font_family = std::string(81, 'm'); }, font_name},
        {"fraction", [](auto& f) { f.font_size_on = true, f.font_size = "12.0"; }, font_size},
        {"negative", [](auto& f) { f.font_size_on = true, f.font_size = "-12"; }, font_size},
        {"exponent", [](auto& f) { f.font_size_on = true, f.font_size = "1e2"; }, font_size},
        {"lone plus", [](auto& f) { f.font_size_on = true, f.font_size = "+"; }, font_size},
        {"two plus", [](auto& f) { f.font_size_on = true, f.font_size = "++12"; }, font_size},
        {"below", [](auto& f) { f.font_size_on = true, f.font_size = "5"; }, font_size},
        {"above", [](auto& f) { f.font_size_on = true, f.font_size = "73"; }, font_size},
        {"zero", [](auto& f) { f.font_size_on = true, f.font_size = "0"; }, font_size},
        {"beyond a byte", [](auto& f) { f.font_size_on = true, f.font_size = "300"; }, font_size},
        {"huge", [](auto& f) { f.font_size_on = true, f.font_size = std::string(400, '9'); }, font_size},
        {"empty size", [](auto& f) { f.font_size_on = true, f.font_size = ""; }, font_size},
        {"family before size",
         [](auto& f) { f.font_family_on = f.font_size_on = true, f.font_family = "", f.font_size = "1"; }, font_name},
    };
    for (const auto& [name, edit, message] : cases) {
        Settings settings;
        // An unrelated override is present so that the comparison with the copy would also notice
        // a refusal that disturbed other entries.
        settings.styles.overrides = {{LanguageId::c, SyntaxCategory::strings, {.bold = true}}};
        const Settings before = settings;
        StyleEditorFields fields = selection(LanguageId::ada, SyntaxCategory::keywords);
        // Loading first gives valid texts with the toggles off, so the edit is the only reason for
        // the refusal.
        load_style_editor_entry(settings, fields);
        edit(fields);
        Recorder recorder;
        EXPECT_FALSE(apply_style_editor_entry(settings, fields, recorder.ports())) << name;
        EXPECT_EQ(fields.message, message) << name;
        EXPECT_EQ(settings, before) << name;
        // A refusal touches no port at all: nothing is pushed or written, and the message appears
        // only in the fields, not in the status.
        EXPECT_TRUE(recorder.steps.empty()) << name;
    }
}

TEST(StyleEditor, ApplyStoresOneOverrideWithExplicitEmphasisAndReportsIt) {
    struct Case {
        const char* name;
        std::function<void(StyleEditorFields&)> edit;
        SyntaxStyleOverride stored;
    };
    // Apply stores the three emphasis flags even when they are off. An explicit false differs from
    // an unset flag, so an override with every toggle off is still a real entry.
    const SyntaxTextStyle upright{.bold = false, .italic = false, .underline = false};
    // Takes the style by value, so changing it for one case leaves the shared upright style as it
    // is.
    const auto with = [](SyntaxTextStyle style, auto change) {
        change(style);
        return style;
    };
    // Colour, size and family are trimmed before they are checked. A size may carry one plus sign,
    // and a leading zero does not make it octal: 012 is stored as 12, not 10.
    const Case cases[] = {
        {"every toggle off", [](auto&) {}, {LanguageId::ada, SyntaxCategory::keywords, upright}},
        {"off toggle ignores its text",
         [](auto& f) { f.foreground = "nonsense"; },
         {LanguageId::ada, SyntaxCategory::keywords, upright}},
        {"colour as typed",
         [](auto& f) { f.foreground_on = true, f.foreground = "  #abcdef "; },
         {LanguageId::ada, SyntaxCategory::keywords,
          with(upright,
               [](auto& s) {
                   s.foreground = SyntaxColor{0xAB, 0xCD, 0xEF};
               })}},
        {"emphasis",
         [](auto& f) { f.bold = f.underline = true; },
         {LanguageId::ada, SyntaxCategory::keywords, {.bold = true, .italic = false, .underline = true}}},
        {"plus size",
         [](auto& f) { f.font_size_on = true, f.font_size = " +12 "; },
         {LanguageId::ada, SyntaxCategory::keywords, upright, std::nullopt, 12}},
        {"leading zero",
         [](auto& f) { f.font_size_on = true, f.font_size = "012"; },
         {LanguageId::ada, SyntaxCategory::keywords, upright, std::nullopt, 12}},
        {"range ends",
         [](auto& f) { f.font_size_on = true, f.font_size = "72"; },
         {LanguageId::ada, SyntaxCategory::keywords, upright, std::nullopt, 72}},
        {"family trimmed",
         [](auto& f) { f.font_family_on = true, f.font_family = "  Fira Code\t"; },
         {LanguageId::ada, SyntaxCategory::keywords, upright, "Fira Code"}},
        {"80 characters counted as characters",
         [](auto& f) {
             f.font_family_on = true;
             f.font_family.clear();
             // This character takes two bytes in UTF-8, so the name is 160 bytes long but 80
             // characters. A limit counted in bytes would refuse it.
             for (int i = 0; i < 80; ++i) f.font_family += "\u00E9";
         },
         {LanguageId::ada, SyntaxCategory::keywords, upright,
          [] {
              std::string family;
              for (int i = 0; i < 80; ++i) family += "\u00E9";
              return family;
          }()}},
    };
    for (const auto& [name, edit, stored] : cases) {
        Settings settings;
        // Two entries for the pair (as a hand-edited list may hold) and one other pair.
        settings.styles.overrides = {{LanguageId::ada, SyntaxCategory::keywords, {.italic = true}},
                                     {LanguageId::c, SyntaxCategory::strings, {.bold = true}},
                                     {LanguageId::ada, SyntaxCategory::keywords, {.underline = true}}};
        StyleEditorFields fields = selection(LanguageId::ada, SyntaxCategory::keywords);
        load_style_editor_entry(settings, fields);
        // The load switches on emphasis from a stored entry for this pair. Clearing it lets the
        // cases start upright, so the expected values need to name only what the edit turns on.
        fields.italic = fields.underline = false;
        edit(fields);
        // Taken after the edit and before apply, to show later that apply changes nothing in the
        // fields but the message.
        const StyleEditorFields typed = fields;
        Recorder recorder;
        ASSERT_TRUE(apply_style_editor_entry(settings, fields, recorder.ports())) << name << ": " << fields.message;
        // The three entries become two: the new override stands first, the C entry is untouched
        // and the second Ada entry is gone. Apply replaces the stored entry whole, so the old
        // italic and underline do not leak into it.
        const std::vector<SyntaxStyleOverride> expected = {stored,
                                                           {LanguageId::c, SyntaxCategory::strings, {.bold = true}}};
        EXPECT_EQ(settings.styles.overrides, expected) << name;
        // There is exactly one push, and it carries the complete list rather than just the changed
        // entry.
        EXPECT_EQ(recorder.pushed, std::vector<std::vector<SyntaxStyleOverride>>{expected}) << name;
        // The documents receive the list before the write is tried, and the status comes last
        // because its text depends on how the write ended.
        EXPECT_EQ(recorder.steps, (std::vector<std::string>{"push", "persist", "revision", "trigger", "status"}))
            << name;
        EXPECT_EQ(recorder.status, "Syntax style applied");
        EXPECT_EQ(fields.message, "Applied Ada / Keywords.");
        // The fields keep the text as typed until the next load.
        fields.message.clear();
        EXPECT_EQ(fields, typed) << name;
    }
}

TEST(StyleEditor, AtTheCapANewPairIsRefusedAndAStoredPairIsStillReplaced) {
    Settings settings;
    // Fills the list with distinct pairs: i / 10 picks languages 1 to 10 and i % 10 picks
    // categories 0 to 9. Entry 37, for example, is language 4 with category 7. Distinct pairs
    // matter, since the test needs a full list without duplicates.
    for (std::size_t i = 0; i < max_style_overrides; ++i)
        settings.styles.overrides.push_back(
            {static_cast<LanguageId>(1 + i / 10), static_cast<SyntaxCategory>(i % 10), SyntaxTextStyle{.bold = true}});
    const Settings full = settings;
    Recorder recorder;
    StyleEditorFields fresh = selection(LanguageId::rust, SyntaxCategory::comments);  // value 27: not stored
    // Makes sure the pair is really new; if it were stored, apply would replace it and the cap
    // would not be tested.
    ASSERT_EQ(find_style_override(settings.styles.overrides, fresh.language, fresh.category), nullptr);
    load_style_editor_entry(settings, fresh);
    fresh.italic = true;
    // The cap is checked before anything is changed or any port is called, so the list, the write
    // count and the status stay as they were.
    EXPECT_FALSE(apply_style_editor_entry(settings, fresh, recorder.ports()));
    EXPECT_EQ(fresh.message, "At most 100 style overrides can be stored.");
    EXPECT_EQ(settings, full);
    EXPECT_EQ(recorder.writes, 0);
    EXPECT_EQ(recorder.status, "");

    // This pair is among the hundred, so applying it replaces an entry and needs no free place.
    StyleEditorFields stored = selection(LanguageId::ada, SyntaxCategory::types);
    load_style_editor_entry(settings, stored);
    // The stored entry has bold on and the load copied that into the fields, so it is switched off
    // to make the replacement visible.
    stored.bold = false;
    stored.italic = true;
    ASSERT_TRUE(apply_style_editor_entry(settings, stored, recorder.ports())) << stored.message;
    // Still exactly full: the entry was replaced, not added. The lookup below can then be
    // dereferenced because the pair was stored before.
    ASSERT_EQ(settings.styles.overrides.size(), max_style_overrides);
    EXPECT_EQ(find_style_override(settings.styles.overrides, LanguageId::ada, SyntaxCategory::types)->style,
              (SyntaxTextStyle{.bold = false, .italic = true, .underline = false}));

    // Once there is room again, the new pair goes in.
    ASSERT_TRUE(reset_style_override(settings, stored, recorder.ports()));
    // The fields of the refused attempt are used again without a new load. The reset brought the
    // list down to 99, so the same request now succeeds.
    EXPECT_TRUE(apply_style_editor_entry(settings, fresh, recorder.ports())) << fresh.message;
    EXPECT_NE(find_style_override(settings.styles.overrides, LanguageId::rust, SyntaxCategory::comments), nullptr);
}

TEST(StyleEditor, AWriteThatDidNotHappenIsNeverReportedAsApplied) {
    // Both kinds must act alike for the caller: a false result with the outcome's own text in
    // place of the success message.
    for (const auto kind : {PersistOutcome::Kind::refused, PersistOutcome::Kind::failed}) {
        Settings settings;
        Recorder recorder;
        recorder.outcome = {kind, "Settings are read-only; changes will not be saved"};
        StyleEditorFields fields = selection(LanguageId::go, SyntaxCategory::strings);
        load_style_editor_entry(settings, fields);
        fields.bold = true;
        // False means that the settings were not saved, not that nothing changed. A caller must
        // not take it as a sign that the override is missing from memory.
        EXPECT_FALSE(apply_style_editor_entry(settings, fields, recorder.ports()));
        EXPECT_EQ(fields.message, recorder.outcome.text);
        EXPECT_EQ(recorder.status, recorder.outcome.text);
        // The change stays for this run: the documents already show it.
        EXPECT_EQ(settings.styles.overrides.size(), 1u);
        EXPECT_EQ(recorder.pushed.size(), 1u);
        // The revision and trigger are bumped even after a failed write, because the list in
        // memory has changed and what depends on it must follow.
        EXPECT_EQ(recorder.steps, (std::vector<std::string>{"push", "persist", "revision", "trigger", "status"}));

        // Cleared so that the status checked after the reset must come from the reset itself and
        // not from the apply before it.
        recorder.steps.clear();
        recorder.status.clear();
        // Reset follows the same rule: the entry leaves the list in memory although the removal
        // could not be written.
        EXPECT_FALSE(reset_style_override(settings, fields, recorder.ports()));
        EXPECT_TRUE(settings.styles.overrides.empty());
        EXPECT_EQ(fields.message, recorder.outcome.text);
        // A successful reset sets no status, but a failed write does.
        EXPECT_EQ(recorder.status, recorder.outcome.text);
        EXPECT_FALSE(fields.bold);  // reloaded from the defaults all the same
    }
}

TEST(StyleEditor, ResetRemovesThePairReloadsTheDefaultsAndSaysSoWithoutAStatusText) {
    Settings settings;
    settings.editor.theme = Theme::dark;
    settings.styles.overrides = {{LanguageId::bash, SyntaxCategory::comments, {.underline = true}},
                                 {LanguageId::c, SyntaxCategory::numbers, {.foreground = SyntaxColor{1, 2, 3}}}};
    StyleEditorFields fields = selection(LanguageId::c, SyntaxCategory::numbers);
    load_style_editor_entry(settings, fields);
    // The bytes 1, 2, 3 are padded to two digits each. This also proves that the override was
    // loaded, so the change of colour below is the work of the reset.
    EXPECT_EQ(fields.foreground, "#010203");
    Recorder recorder;
    EXPECT_TRUE(reset_style_override(settings, fields, recorder.ports()));
    // Only the chosen pair goes; the Bash entry remains.
    EXPECT_EQ(settings.styles.overrides.size(), 1u);
    // Reset loads the fields again by itself, giving the dark theme's colour for numbers with the
    // toggle off.
    EXPECT_EQ(fields.foreground, "#D19A66");
    EXPECT_FALSE(fields.foreground_on);
    EXPECT_EQ(fields.message, "Restored the built-in style.");
    EXPECT_EQ(recorder.status, "");
    // The same order as for apply, but without the final status step.
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"push", "persist", "revision", "trigger"}));

    // A pair without an override: the same text, the list unchanged.
    const auto kept = settings.styles.overrides;
    EXPECT_TRUE(reset_style_override(settings, fields, recorder.ports()));
    EXPECT_EQ(settings.styles.overrides, kept);
    EXPECT_EQ(fields.message, "Restored the built-in style.");
}

TEST(StyleEditor, PreviewSizeIsAFiniteTypedNumberHeldToItsRange) {
    struct Case {
        bool on;
        std::string typed;
        double size;
    };
    // The fallback is 18, used when the toggle is off or the text is not a finite number. A
    // readable number is held to 1 to 200, so 0.25 and -12 give 1 and 300 gives 200. A number too
    // large for a double, such as 1e400, falls back to 18 instead of being held to 200. Blanks are
    // not trimmed here, so 12 with a space on either side also gives 18.
    const Case cases[] = {
        {false, "40", 18},  {true, "40", 40},    {true, "12.5", 12.5},
        {true, "100", 100}, {true, "+9", 9},     {true, "1e2", 100},
        {true, "-12", 1},   {true, "0.25", 1},   {true, "300", 200},
        {true, " 12", 18},  {true, "12 ", 18},   {true, "", 18},
        {true, "abc", 18},  {true, "inf", 18},   {true, "nan", 18},
        {true, "+-3", 18},  {true, "1e400", 18}, {true, "1" + std::string(400, '0'), 18},
        {true, "0x10", 18},
    };
    for (const auto& [on, typed, size] : cases) EXPECT_EQ(style_preview_font_size(on, typed), size) << typed;
}

TEST(StyleEditor, CountsBadgeAndLanguageOrder) {
    StyleEditorFields fields;
    EXPECT_EQ(count_active_style_fields(fields), 0);
    // The seven switches that count are the four value toggles and the three emphasis flags; the
    // texts play no part.
    fields.foreground_on = fields.background_on = fields.bold = fields.italic = fields.underline = true;
    fields.font_family_on = fields.font_size_on = true;
    EXPECT_EQ(count_active_style_fields(fields), 7);
    // The badge has its own wording for zero, while the counter below writes the number 0 with the
    // plural. Both use the singular for one.
    EXPECT_EQ(style_override_badge_text(0), "Inherited style");
    EXPECT_EQ(style_override_badge_text(1), "1 override");
    EXPECT_EQ(style_override_badge_text(3), "3 overrides");
    EXPECT_EQ(style_active_counter_text(0), "0 active overrides");
    EXPECT_EQ(style_active_counter_text(1), "1 active override");

    const auto order = style_language_order();
    // Stops the test on a wrong size, since the fixed positions 18 and 19 below would otherwise be
    // read without a bounds check.
    ASSERT_EQ(order.size(), 65u);
    const std::set<LanguageId> distinct(order.begin(), order.end());
    // The set drops repeats, so an equal size shows that no language is listed twice.
    EXPECT_EQ(distinct.size(), 65u);
    EXPECT_FALSE(distinct.contains(LanguageId::plain_text));
    EXPECT_EQ(order.front(), LanguageId::ada);
    EXPECT_EQ(order[18], LanguageId::forth);
    EXPECT_EQ(order[19], LanguageId::fortran);
    EXPECT_EQ(order.back(), static_cast<LanguageId>(65));  // user defined comes last
}

}  // namespace
}  // namespace quillmark
