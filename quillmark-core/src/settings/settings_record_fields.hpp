// The record layout of settings.json, shared by the settings reader and the settings writer: the
// members of every record in writing order, which are required, which are left out when empty, and
// the custom forms of a few members (defined with the reader and the writer).
#pragma once

#include <algorithm>

#include "quillmark/json/json_forms.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark::json {

// When a member is left out of the written document.
template <class M>
bool none(const M& value) {
    // Used for optional members, whose key then disappears from the text. The test is whether a
    // value is set, not what it is, so an optional holding false or 0 is still written.
    return !value.has_value();
}

// Suits strings and containers. Leaving a member out loses nothing only if its default is empty as
// well, because a missing key keeps the default on reading; check that before using this on
// another field.
template <class M>
bool empty(const M& value) {
    return value.empty();
}

// A member using this must default to 0, otherwise an omitted 0 would come back as another value.
inline bool zero(const std::uint8_t& value) { return value == 0; }

// A normalised language holds eight keyword groups, so the multi-part list is empty when every group is.
inline bool no_multi_part_keywords(const std::vector<std::vector<MultiPartKeyword>>& value) {
    // A list without any groups also counts as empty, since all_of holds for an empty range. If
    // one group is filled the whole list is written, empty groups included, so that the filled one
    // keeps its position.
    return std::ranges::all_of(value, [](const auto& group) { return group.empty(); });
}

// The unset case must be tested first, as the rest looks inside the value. A definition that has
// only a comment_expression counts as having no rules, so it is left out as well.
inline bool no_rules(const std::optional<FunctionListDefinition>& value) {
    return !value || (value->functions.empty() && value->classes.empty());
}

// Custom forms.
void read_current_line_indicator(JsonReader& reader, CurrentLineIndicatorSetting& value);
// Replaces the vector's content. After an error the steps read so far remain in it, so callers
// must test reader.ok() before using them.
void read_macro_steps(JsonReader& reader, std::vector<MacroStep>& steps);
// Has to produce what read_macro_steps accepts: an array of objects, each with a `kind` of key and
// a `value`, or a `kind` of command and a `command`.
void write_macro_steps(JsonWriter& writer, const std::vector<MacroStep>& steps);
// An error can leave `value` as it was, so a plausible login in it proves nothing unless
// reader.ok() holds.
void read_sftp_authentication(JsonReader& reader, SftpAuthentication& value);
// Must write one of the two forms that read_sftp_authentication takes, and for a private key login
// only the object form will do.
void write_sftp_authentication(JsonWriter& writer, const SftpAuthentication& value);
// Overwrites single texts inside `value`, so the caller must have filled it with the defaults
// beforehand.
void read_shortcuts(JsonReader& reader, ShortcutPreferences& value);
// The names or the order it writes must agree with shortcut_commands, because read_shortcuts finds
// each text by its field name or, in an array, by its position.
void write_shortcuts(JsonWriter& writer, const ShortcutPreferences& value);

// ---- Nested records of other subsystems.
template <>
struct RecordFields<SavedMacro> {
    static constexpr std::string_view name = "SavedMacro";
    // A step is one of several kinds told apart by a tag, so both directions go through the custom
    // functions. Changing one of the two without the other would make stored macros unreadable.
    static constexpr auto fields =
        std::tuple{field("steps", &SavedMacro::steps).with_reader(read_macro_steps).with_writer(write_macro_steps)};
};

// Uses the same pair of step functions as SavedMacro, so a change to the step form reaches both
// records at once. Name and shortcut are optional in the text and are always written.
template <>
struct RecordFields<NamedMacro> {
    static constexpr std::string_view name = "NamedMacro";
    static constexpr auto fields =
        std::tuple{field("name", &NamedMacro::name), field("shortcut", &NamedMacro::shortcut),
                   field("steps", &NamedMacro::steps).with_reader(read_macro_steps).with_writer(write_macro_steps)};
};

// No member is required, so an entry lacking some of them reads with the defaults of a fresh
// ExternalCommand. Whether the result is usable is decided later, when normalize_settings passes
// the list to normalize_saved_external_commands.
template <>
struct RecordFields<ExternalCommand> {
    static constexpr std::string_view name = "ExternalCommand";
    static constexpr auto fields = std::tuple{
        field("name", &ExternalCommand::name),
        field("shortcut", &ExternalCommand::shortcut),
        field("program", &ExternalCommand::program),
        field("arguments", &ExternalCommand::arguments),
        field("working_directory", &ExternalCommand::working_directory),
        field("capture_output", &ExternalCommand::capture_output),
    };
};

// Both members are required, so an entry without `allow_newlines` is an error rather than a guess.
// Errors in nested records are not local: deserialize_settings gives up once the reader has
// failed, so one incomplete entry rejects the whole document.
template <>
struct RecordFields<MultiPartKeyword> {
    static constexpr std::string_view name = "MultiPartKeyword";
    static constexpr auto fields =
        std::tuple{field("parts", &MultiPartKeyword::parts).make_required(),
                   field("allow_newlines", &MultiPartKeyword::allow_newlines).make_required()};
};

// Only the two ends are required. The other five members appear just when they carry something, so
// a plain pair is written with `open` and `close` alone, and their defaults must equal the omitted
// state.
template <>
struct RecordFields<DelimiterPair> {
    static constexpr std::string_view name = "DelimiterPair";
    static constexpr auto fields = std::tuple{
        field("open", &DelimiterPair::open).make_required(),
        field("close", &DelimiterPair::close).make_required(),
        field("open_alternatives", &DelimiterPair::open_alternatives).omitted_when(empty),
        field("close_alternatives", &DelimiterPair::close_alternatives).omitted_when(empty),
        field("escape", &DelimiterPair::escape).omitted_when(none),
        field("escape_alternatives", &DelimiterPair::escape_alternatives).omitted_when(empty),
        field("style_group", &DelimiterPair::style_group).omitted_when(zero),
    };
};

// None of the eight members is required and none is left out, so an unused number syntax is still
// written in full, while a text naming only some of them keeps the defaults for the others.
template <>
struct RecordFields<NumberSyntax> {
    static constexpr std::string_view name = "NumberSyntax";
    static constexpr auto fields = std::tuple{
        field("digit_prefixes", &NumberSyntax::digit_prefixes),
        field("extended_prefixes", &NumberSyntax::extended_prefixes),
        field("prefix_extras", &NumberSyntax::prefix_extras),
        field("suffix_extras", &NumberSyntax::suffix_extras),
        field("extended_suffixes", &NumberSyntax::extended_suffixes),
        field("digit_suffixes", &NumberSyntax::digit_suffixes),
        field("ranges", &NumberSyntax::ranges),
        field("decimal_separator", &NumberSyntax::decimal_separator),
    };
};

// `middle` is required just like the two ends, so a fold without a middle part must still carry
// the member. A style group of 0 is left out, as in DelimiterPair.
template <>
struct RecordFields<FoldPair> {
    static constexpr std::string_view name = "FoldPair";
    static constexpr auto fields = std::tuple{
        field("open", &FoldPair::open).make_required(),
        field("middle", &FoldPair::middle).make_required(),
        field("close", &FoldPair::close).make_required(),
        field("style_group", &FoldPair::style_group).omitted_when(zero),
    };
};

// `main_expression` is always written, yet a text without it still reads. An empty list of name
// expressions is left out, so a simple rule takes a single member.
template <>
struct RecordFields<FunctionListRule> {
    static constexpr std::string_view name = "FunctionListRule";
    static constexpr auto fields = std::tuple{
        field("main_expression", &FunctionListRule::main_expression),
        field("name_expressions", &FunctionListRule::name_expressions).omitted_when(empty),
    };
};

// Adds `functions` to the members of FunctionListRule. Both lists vanish from the text when empty,
// so a missing list and an empty one mean the same after reading, provided the defaults are empty.
template <>
struct RecordFields<FunctionListClassRule> {
    static constexpr std::string_view name = "FunctionListClassRule";
    static constexpr auto fields = std::tuple{
        field("main_expression", &FunctionListClassRule::main_expression),
        field("name_expressions", &FunctionListClassRule::name_expressions).omitted_when(empty),
        field("functions", &FunctionListClassRule::functions).omitted_when(empty),
    };
};

// Each member can be left out, so a definition with nothing set would shrink to an empty object.
// UserLanguage prevents that by testing the whole definition with no_rules before writing it.
template <>
struct RecordFields<FunctionListDefinition> {
    static constexpr std::string_view name = "FunctionListDefinition";
    static constexpr auto fields = std::tuple{
        field("comment_expression", &FunctionListDefinition::comment_expression).omitted_when(none),
        field("functions", &FunctionListDefinition::functions).omitted_when(empty),
        field("classes", &FunctionListDefinition::classes).omitted_when(empty),
    };
};

// Ten members are required, seven are left out when they hold nothing, and `line_comment_position`
// and `numbers` are always written but may be missing on reading. A member added later must not be
// required, or languages stored without it would fail to read and take the whole settings document
// with them.
template <>
struct RecordFields<UserLanguage> {
    static constexpr std::string_view name = "UserLanguage";
    static constexpr auto fields = std::tuple{
        field("name", &UserLanguage::name).make_required(),
        field("extensions", &UserLanguage::extensions).make_required(),
        field("case_insensitive", &UserLanguage::case_insensitive).make_required(),
        field("prefix_keywords", &UserLanguage::prefix_keywords).make_required(),
        field("keyword_groups", &UserLanguage::keyword_groups).make_required(),
        field("multi_part_keywords", &UserLanguage::multi_part_keywords).omitted_when(no_multi_part_keywords),
        field("line_comments", &UserLanguage::line_comments).make_required(),
        field("line_comment_position", &UserLanguage::line_comment_position),
        field("line_comment_continue", &UserLanguage::line_comment_continue).omitted_when(empty),
        field("line_comment_close", &UserLanguage::line_comment_close).omitted_when(empty),
        field("block_comments", &UserLanguage::block_comments).make_required(),
        field("delimiters", &UserLanguage::delimiters).make_required(),
        field("operators", &UserLanguage::operators).make_required(),
        field("word_operators", &UserLanguage::word_operators).omitted_when(empty),
        field("numbers", &UserLanguage::numbers),
        field("folds", &UserLanguage::folds).make_required(),
        field("styles", &UserLanguage::styles).omitted_when(empty),
        field("nesting", &UserLanguage::nesting).omitted_when(empty),
        field("function_list", &UserLanguage::function_list).omitted_when(no_rules),
    };
};

// All three members must be present, so an overload without a description still has to carry the
// member. There is no omission rule either, which keeps written entries readable under the same
// requirement.
template <>
struct RecordFields<ApiOverload> {
    static constexpr std::string_view name = "ApiOverload";
    static constexpr auto fields = std::tuple{
        field("return_value", &ApiOverload::return_value).make_required(),
        field("description", &ApiOverload::description).make_required(),
        field("parameters", &ApiOverload::parameters).make_required(),
    };
};

// `overloads` is required even for a keyword that has none. Marking it as omitted when empty would
// break the round trip, because the reader would then miss a required member.
template <>
struct RecordFields<ApiKeyword> {
    static constexpr std::string_view name = "ApiKeyword";
    static constexpr auto fields = std::tuple{
        field("name", &ApiKeyword::name).make_required(),
        field("function", &ApiKeyword::function).make_required(),
        field("overloads", &ApiKeyword::overloads).make_required(),
    };
};

// Like ApiKeyword and ApiOverload this record has no optional member. A hand-edited entry that
// lacks even one separator or flag therefore fails the load instead of falling back to a default.
template <>
struct RecordFields<CompletionApi> {
    static constexpr std::string_view name = "CompletionApi";
    static constexpr auto fields = std::tuple{
        field("language", &CompletionApi::language).make_required(),
        field("ignore_case", &CompletionApi::ignore_case).make_required(),
        field("start_function", &CompletionApi::start_function).make_required(),
        field("stop_function", &CompletionApi::stop_function).make_required(),
        field("parameter_separator", &CompletionApi::parameter_separator).make_required(),
        field("additional_word_characters", &CompletionApi::additional_word_characters).make_required(),
        field("keywords", &CompletionApi::keywords).make_required(),
    };
};

// The three channels are required together, so a colour with only `red` and `green` is an error
// and never gets completed with a default `blue`.
template <>
struct RecordFields<SyntaxColor> {
    static constexpr std::string_view name = "SyntaxColor";
    static constexpr auto fields = std::tuple{
        field("red", &SyntaxColor::red).make_required(),
        field("green", &SyntaxColor::green).make_required(),
        field("blue", &SyntaxColor::blue).make_required(),
    };
};

// Each member distinguishes unset from set. An unset `bold` is left out, while a `bold` set to
// false is written as false and survives the round trip; replacing the test by one on the value
// would merge the two.
template <>
struct RecordFields<SyntaxTextStyle> {
    static constexpr std::string_view name = "SyntaxTextStyle";
    static constexpr auto fields = std::tuple{
        field("foreground", &SyntaxTextStyle::foreground).omitted_when(none),
        field("background", &SyntaxTextStyle::background).omitted_when(none),
        field("bold", &SyntaxTextStyle::bold).omitted_when(none),
        field("italic", &SyntaxTextStyle::italic).omitted_when(none),
        field("underline", &SyntaxTextStyle::underline).omitted_when(none),
        field("font_family", &SyntaxTextStyle::font_family).omitted_when(none),
        field("font_size", &SyntaxTextStyle::font_size).omitted_when(none),
    };
};

// `language`, `category` and `style` are always written, though none is demanded on reading. The
// two font members are left out while unset, so an override that does not touch the font says
// nothing about it.
template <>
struct RecordFields<SyntaxStyleOverride> {
    static constexpr std::string_view name = "SyntaxStyleOverride";
    static constexpr auto fields = std::tuple{
        field("language", &SyntaxStyleOverride::language),
        field("category", &SyntaxStyleOverride::category),
        field("style", &SyntaxStyleOverride::style),
        field("font_family", &SyntaxStyleOverride::font_family).omitted_when(none),
        field("font_size", &SyntaxStyleOverride::font_size).omitted_when(none),
    };
};

// Read as the value of the private_key member in read_sftp_authentication. Because `path` is
// required, an empty object fails there too. The record holds a path and nothing else, so a
// passphrase has no place in the stored form.
template <>
struct RecordFields<SftpPrivateKeyLogin> {
    static constexpr std::string_view name = "SftpPrivateKeyLogin";
    static constexpr auto fields = std::tuple{field("path", &SftpPrivateKeyLogin::path).make_required()};
};

// Every member except `host_key_sha256` is required. The two kinds of bad profile end differently:
// one that lacks a required member fails the whole load, while one that is complete but not valid
// is silently removed by normalize_settings. For a password login the text names only the kind,
// without the password.
template <>
struct RecordFields<SftpProfile> {
    static constexpr std::string_view name = "SftpProfile";
    static constexpr auto fields = std::tuple{
        field("name", &SftpProfile::name).make_required(),
        field("host", &SftpProfile::host).make_required(),
        field("port", &SftpProfile::port).make_required(),
        field("username", &SftpProfile::username).make_required(),
        field("root", &SftpProfile::root).make_required(),
        field("host_key_sha256", &SftpProfile::host_key_sha256),
        field("authentication", &SftpProfile::authentication)
            .make_required()
            .with_reader(read_sftp_authentication)
            .with_writer(write_sftp_authentication),
    };
};

// ---- Groups.
template <>
struct RecordFields<RecentFilesPreferences> {
    static constexpr std::string_view name = "RecentFilesPreferences";
    // `max_files` also decides how many recent files survive a load: with 5 in the text and 12
    // stored paths, at most 5 remain after normalisation.
    static constexpr auto fields = std::tuple{field("max_files", &RecentFilesPreferences::max_files),
                                              field("show_full_path", &RecentFilesPreferences::show_full_path)};
};

// The layout accepts any number that fits the type; the limits are applied afterwards in
// normalize_settings. A stored `left_dock_width` of 100 becomes 240 and one of 900 becomes 520, so
// the next save can write other numbers than were read.
template <>
struct RecordFields<InterfacePreferences> {
    using T = InterfacePreferences;
    static constexpr std::string_view name = "InterfacePreferences";
    static constexpr auto fields = std::tuple{
        field("always_on_top", &T::always_on_top),
        field("show_toolbar", &T::show_toolbar),
        field("show_status_bar", &T::show_status_bar),
        field("show_tab_bar", &T::show_tab_bar),
        field("show_tab_close_buttons", &T::show_tab_close_buttons),
        field("reduced_tab_bar", &T::reduced_tab_bar),
        field("close_tab_on_double_click", &T::close_tab_on_double_click),
        field("derive_untitled_name_from_first_line", &T::derive_untitled_name_from_first_line),
        field("max_tab_label_chars", &T::max_tab_label_chars),
        field("synchronize_vertical_scrolling", &T::synchronize_vertical_scrolling),
        field("synchronize_horizontal_scrolling", &T::synchronize_horizontal_scrolling),
        field("left_dock_width", &T::left_dock_width),
        field("right_dock_width", &T::right_dock_width),
        field("bottom_dock_height", &T::bottom_dock_height),
    };
};

// The alias keeps older files readable: under `highlight_current_line` they hold a boolean, which
// the custom reader turns into a variant. No custom writer is set, so the generic form is written
// and the reader must go on accepting it. `auto_indent` has to stay in the layout because
// migrate_settings reads it for files up to version 41, although later versions derive it from the
// indentation mode.
template <>
struct RecordFields<EditorPreferences> {
    using T = EditorPreferences;
    static constexpr std::string_view name = "EditorPreferences";
    static constexpr auto fields = std::tuple{
        field("theme", &T::theme),
        field("font_size", &T::font_size),
        field("tab_width", &T::tab_width),
        field("word_wrap", &T::word_wrap),
        field("show_whitespace", &T::show_whitespace),
        field("show_end_of_line", &T::show_end_of_line),
        field("show_wrap_symbols", &T::show_wrap_symbols),
        field("show_indent_guides", &T::show_indent_guides),
        field("show_line_numbers", &T::show_line_numbers),
        field("line_number_width", &T::line_number_width),
        field("current_line_indicator", &T::current_line_indicator)
            .with_alias("highlight_current_line")
            .with_reader(read_current_line_indicator),
        field("auto_indent", &T::auto_indent),
        field("indent_with_spaces", &T::indent_with_spaces),
    };
};

// Entries for plain text and user-defined languages can be read in `disabled_languages`, but
// normalize_settings erases them, so they are gone from the next written file.
template <>
struct RecordFields<LanguagePreferences> {
    static constexpr std::string_view name = "LanguagePreferences";
    static constexpr auto fields = std::tuple{field("compact_menu", &LanguagePreferences::compact_menu),
                                              field("disabled_languages", &LanguagePreferences::disabled_languages)};
};

// A stored width other than 2, 4 or 8 is no reading error. For the entries in the indentation
// overrides normalize_settings replaces it with 4, so a width of 3 ends up as 4.
template <>
struct RecordFields<IndentationProfile> {
    static constexpr std::string_view name = "IndentationProfile";
    static constexpr auto fields = std::tuple{field("tab_width", &IndentationProfile::tab_width),
                                              field("indent_with_spaces", &IndentationProfile::indent_with_spaces)};
};

// For texts of version 41 or older the stored `auto_indent_mode` has no effect, because
// migrate_settings overwrites it from the editor's flag. From version 42 on the mode leads and the
// flag follows.
template <>
struct RecordFields<IndentationPreferences> {
    static constexpr std::string_view name = "IndentationPreferences";
    static constexpr auto fields = std::tuple{field("auto_indent_mode", &IndentationPreferences::auto_indent_mode),
                                              field("overrides", &IndentationPreferences::overrides)};
};

// normalize_settings does not touch this group, so the values stay exactly as read. A new member
// with a limited range would need a step there.
template <>
struct RecordFields<HighlightingPreferences> {
    static constexpr std::string_view name = "HighlightingPreferences";
    static constexpr auto fields = std::tuple{field("smart_enabled", &HighlightingPreferences::smart_enabled),
                                              field("smart_match_case", &HighlightingPreferences::smart_match_case),
                                              field("smart_whole_word", &HighlightingPreferences::smart_whole_word)};
};

// Only `language` is corrected after reading: user_defined becomes plain_text. Encoding and line
// ending stay as the text gives them.
template <>
struct RecordFields<NewDocumentPreferences> {
    static constexpr std::string_view name = "NewDocumentPreferences";
    static constexpr auto fields = std::tuple{field("encoding", &NewDocumentPreferences::encoding),
                                              field("line_ending", &NewDocumentPreferences::line_ending),
                                              field("language", &NewDocumentPreferences::language)};
};

// The members depend on each other, but the layout does not check that. A fixed mode without a
// directory reads without an error, and normalize_settings then changes the mode to
// follow_current_document.
template <>
struct RecordFields<DefaultDirectoryPreferences> {
    static constexpr std::string_view name = "DefaultDirectoryPreferences";
    static constexpr auto fields = std::tuple{field("mode", &DefaultDirectoryPreferences::mode),
                                              field("directory", &DefaultDirectoryPreferences::directory)};
};

// `minimum_prefix_length` ends up between 1 and 9 after loading, so a stored 0 becomes 1 and
// cannot be used to ask for completion without a prefix.
template <>
struct RecordFields<AutomaticCompletionPreferences> {
    using T = AutomaticCompletionPreferences;
    static constexpr std::string_view name = "AutomaticCompletionPreferences";
    static constexpr auto fields =
        std::tuple{field("enabled", &T::enabled), field("minimum_prefix_length", &T::minimum_prefix_length),
                   field("source", &T::source)};
};

// Neither end is required, so a half-filled pair can be read; normalize_settings blanks it later.
// There is no omission rule for unset ends, and none is needed for the slot to keep its place in
// the list.
template <>
struct RecordFields<CustomAutoInsertPair> {
    static constexpr std::string_view name = "CustomAutoInsertPair";
    static constexpr auto fields =
        std::tuple{field("open", &CustomAutoInsertPair::open), field("close", &CustomAutoInsertPair::close)};
};

// The order within `custom_pairs` carries meaning: when two slots share an opening text, the
// earlier one stays and the later one is blanked on load.
template <>
struct RecordFields<AutoInsertPreferences> {
    using T = AutoInsertPreferences;
    static constexpr std::string_view name = "AutoInsertPreferences";
    static constexpr auto fields = std::tuple{
        field("parentheses", &T::parentheses),
        field("brackets", &T::brackets),
        field("braces", &T::braces),
        field("double_quotes", &T::double_quotes),
        field("single_quotes", &T::single_quotes),
        field("html_xml_tags", &T::html_xml_tags),
        field("custom_pairs", &T::custom_pairs),
    };
};

// Font size and tab width for printing are separate from the editor's members and do not follow
// them. The group goes as a whole to normalize_print_preferences, so limits for a new member
// belong there and not in this table.
template <>
struct RecordFields<PrintPreferences> {
    using T = PrintPreferences;
    static constexpr std::string_view name = "PrintPreferences";
    static constexpr auto fields = std::tuple{
        field("page_format", &T::page_format),
        field("landscape", &T::landscape),
        field("margin_left_mm", &T::margin_left_mm),
        field("margin_right_mm", &T::margin_right_mm),
        field("margin_top_mm", &T::margin_top_mm),
        field("margin_bottom_mm", &T::margin_bottom_mm),
        field("font_size_pt", &T::font_size_pt),
        field("tab_width", &T::tab_width),
        field("line_numbers", &T::line_numbers),
        field("wrap_long_lines", &T::wrap_long_lines),
        field("header", &T::header),
        field("footer", &T::footer),
    };
};

// `custom_schemes` is replaced by the result of normalize_custom_link_schemes on load, so the text
// written later may differ from what was read. The other two members stay as read.
template <>
struct RecordFields<UrlPreferences> {
    static constexpr std::string_view name = "UrlPreferences";
    static constexpr auto fields =
        std::tuple{field("enabled", &UrlPreferences::enabled), field("indicator", &UrlPreferences::indicator),
                   field("custom_schemes", &UrlPreferences::custom_schemes)};
};

// Each of the three formats is normalised together with the default of the same name, so a new
// format needs an entry in default_date_time_preferences as well as one here.
// `reverse_default_order` is taken as read.
template <>
struct RecordFields<DateTimePreferences> {
    using T = DateTimePreferences;
    static constexpr std::string_view name = "DateTimePreferences";
    static constexpr auto fields = std::tuple{
        field("short_format", &T::short_format), field("long_format", &T::long_format),
        field("custom_format", &T::custom_format), field("reverse_default_order", &T::reverse_default_order)};
};

// The five members are read and written independently, and normalize_settings leaves them alone. A
// text that names only some of them keeps the defaults for the rest.
template <>
struct RecordFields<PanelStatePreferences> {
    using T = PanelStatePreferences;
    static constexpr std::string_view name = "PanelStatePreferences";
    static constexpr auto fields = std::tuple{
        field("document_list", &T::document_list),   field("folder_as_workspace", &T::folder_as_workspace),
        field("project_panels", &T::project_panels), field("document_map", &T::document_map),
        field("function_list", &T::function_list),
    };
};

// `panel_state` and the three visible members are stored side by side, and nothing in the layout
// derives one from the other. Code that changes one and expects the other to follow has to update
// both.
template <>
struct RecordFields<MultiInstancePreferences> {
    using T = MultiInstancePreferences;
    static constexpr std::string_view name = "MultiInstancePreferences";
    static constexpr auto fields = std::tuple{
        field("mode", &T::mode),
        field("panel_state", &T::panel_state),
        field("workspace_visible", &T::workspace_visible),
        field("document_map_visible", &T::document_map_visible),
        field("function_list_visible", &T::function_list_visible),
    };
};

// The delimiters and the extra word characters are read without any check;
// normalize_delimiter_preferences receives the whole group afterwards and is the place for rules
// between the members.
template <>
struct RecordFields<DelimiterPreferences> {
    using T = DelimiterPreferences;
    static constexpr std::string_view name = "DelimiterPreferences";
    static constexpr auto fields =
        std::tuple{field("additional_word_characters", &T::additional_word_characters), field("open", &T::open),
                   field("close", &T::close), field("allow_multiline", &T::allow_multiline)};
};

// `large_file_size_mib` is limited to 1 through 2046 after reading, so 0 becomes 1 and 5000
// becomes 2046. This holds even while `large_file_restriction` is off, because the clamp does not
// look at it.
template <>
struct RecordFields<PerformancePreferences> {
    using T = PerformancePreferences;
    static constexpr std::string_view name = "PerformancePreferences";
    static constexpr auto fields = std::tuple{
        field("large_file_restriction", &T::large_file_restriction),
        field("large_file_size_mib", &T::large_file_size_mib),
        field("deactivate_word_wrap", &T::deactivate_word_wrap),
        field("allow_auto_completion", &T::allow_auto_completion),
        field("allow_smart_highlighting", &T::allow_smart_highlighting),
        field("allow_brace_match", &T::allow_brace_match),
        field("allow_clickable_links", &T::allow_clickable_links),
    };
};

// None of the twelve members is required or corrected by normalize_settings. Combinations are not
// checked either, so a member that presupposes another keeps its stored value when the other is
// off.
template <>
struct RecordFields<MiscPreferences> {
    using T = MiscPreferences;
    static constexpr std::string_view name = "MiscPreferences";
    static constexpr auto fields = std::tuple{
        field("file_status_detection", &T::file_status_detection),
        field("update_silently", &T::update_silently),
        field("scroll_to_last_line_after_update", &T::scroll_to_last_line_after_update),
        field("preserve_reload_history", &T::preserve_reload_history),
        field("filename_only_title_bar", &T::filename_only_title_bar),
        field("confirm_save_all", &T::confirm_save_all),
        field("document_switcher_enabled", &T::document_switcher_enabled),
        field("document_switcher_mru", &T::document_switcher_mru),
        field("peek_on_tab", &T::peek_on_tab),
        field("peek_on_document_map", &T::peek_on_document_map),
        field("minimize_to_tray", &T::minimize_to_tray),
        field("close_to_tray", &T::close_to_tray),
    };
};

// Any text is accepted as the template at this stage. One that validate_search_url_template
// rejects is replaced by the default on load, so a mistyped template costs the setting but not the
// whole document.
template <>
struct RecordFields<SelectionActionPreferences> {
    static constexpr std::string_view name = "SelectionActionPreferences";
    static constexpr auto fields =
        std::tuple{field("search_url_template", &SelectionActionPreferences::search_url_template)};
};

// `alpha` is clamped to 20 through 200 after reading: 0 becomes 20 and 255 becomes 200.
template <>
struct RecordFields<SearchTransparencyPreferences> {
    using T = SearchTransparencyPreferences;
    static constexpr std::string_view name = "SearchTransparencyPreferences";
    static constexpr auto fields =
        std::tuple{field("enabled", &T::enabled), field("mode", &T::mode), field("alpha", &T::alpha)};
};

// The two lists look alike but follow different rules, so they must not be swapped: an empty entry
// survives in `replace` and is dropped from `find`. Each is cut to its first 10 acceptable
// entries.
template <>
struct RecordFields<SearchHistoryPreferences> {
    static constexpr std::string_view name = "SearchHistoryPreferences";
    static constexpr auto fields = std::tuple{field("find", &SearchHistoryPreferences::find),
                                              field("replace", &SearchHistoryPreferences::replace)};
};

// `excluded_folders` is one text and not a list. When it is too long normalisation therefore
// replaces it as a whole, because it has no separate entries to drop.
template <>
struct RecordFields<FileSearchPreferences> {
    using T = FileSearchPreferences;
    static constexpr std::string_view name = "FileSearchPreferences";
    static constexpr auto fields =
        std::tuple{field("excluded_folders", &T::excluded_folders), field("respect_gitignore", &T::respect_gitignore),
                   field("skip_binary_files", &T::skip_binary_files)};
};

// The two character counts are clamped separately to 1 through 2047, so neither can be switched
// off with 0. The upper limit equals the longest entry that normalize_search_history keeps.
template <>
struct RecordFields<SearchingPreferences> {
    using T = SearchingPreferences;
    static constexpr std::string_view name = "SearchingPreferences";
    static constexpr auto fields = std::tuple{
        field("auto_check_in_selection_chars", &T::auto_check_in_selection_chars),
        field("fill_find_with_selection", &T::fill_find_with_selection),
        field("max_fill_selection_chars", &T::max_fill_selection_chars),
        field("select_word_under_caret", &T::select_word_under_caret),
        field("fill_find_files_from_active_document", &T::fill_find_files_from_active_document),
        field("confirm_replace_all_open_documents", &T::confirm_replace_all_open_documents),
        field("one_result_per_line", &T::one_result_per_line),
    };
};

// `custom_backup_directory` has no omission rule, unlike the optional members of the style
// records, so its key stays in the text while it is unset. An interval of 0 seconds in the text
// becomes 1 on load.
template <>
struct RecordFields<BackupPreferences> {
    using T = BackupPreferences;
    static constexpr std::string_view name = "BackupPreferences";
    static constexpr auto fields = std::tuple{
        field("session_snapshot_enabled", &T::session_snapshot_enabled),
        field("snapshot_interval_seconds", &T::snapshot_interval_seconds),
        field("file_backup_mode", &T::file_backup_mode),
        field("custom_backup_directory", &T::custom_backup_directory),
    };
};

// Both coordinates are required, so a position with only `x` is an error instead of a stored value
// mixed with a default one.
template <>
struct RecordFields<SearchDialogPosition> {
    static constexpr std::string_view name = "SearchDialogPosition";
    static constexpr auto fields = std::tuple{field("x", &SearchDialogPosition::x).make_required(),
                                              field("y", &SearchDialogPosition::y).make_required()};
};

// A missing `items` and an empty one differ: without the member the default menu stays, while an
// empty list remains empty, because normalisation only removes items and never refills the list.
template <>
struct RecordFields<EditorContextMenuPreferences> {
    static constexpr std::string_view name = "EditorContextMenuPreferences";
    static constexpr auto fields = std::tuple{field("items", &EditorContextMenuPreferences::items)};
};

// The list sits inside an object of its own, so the group can gain further members without
// changing the form of `overrides`. Unusable entries are the business of
// normalize_style_overrides, which runs on each load.
template <>
struct RecordFields<StylePreferences> {
    static constexpr std::string_view name = "StylePreferences";
    static constexpr auto fields = std::tuple{field("overrides", &StylePreferences::overrides)};
};

// No step in normalize_settings covers this group, so what the text holds is what the program
// gets. Members missing from the text keep their defaults one by one.
template <>
struct RecordFields<DocumentListPreferences> {
    using T = DocumentListPreferences;
    static constexpr std::string_view name = "DocumentListPreferences";
    static constexpr auto fields =
        std::tuple{field("visible", &T::visible), field("show_extension", &T::show_extension),
                   field("show_path", &T::show_path), field("sort", &T::sort), field("descending", &T::descending)};
};

// `root` is not marked as required, but an entry whose root stays empty is removed by
// normalize_workspace_tree. The paths in `expanded` are relative to that root, use forward
// slashes, and are sorted and free of repeats after a load.
template <>
struct RecordFields<SavedWorkspaceRootState> {
    static constexpr std::string_view name = "SavedWorkspaceRootState";
    static constexpr auto fields = std::tuple{field("root", &SavedWorkspaceRootState::root),
                                              field("expanded", &SavedWorkspaceRootState::expanded)};
};

// `relative_path` follows the rules of check_workspace_relative_path, where an empty text is
// allowed. A node with an unusable root or path is not an error of the document; the selection
// holding it is simply reset.
template <>
struct RecordFields<SavedWorkspaceNode> {
    static constexpr std::string_view name = "SavedWorkspaceNode";
    static constexpr auto fields = std::tuple{field("root", &SavedWorkspaceNode::root),
                                              field("relative_path", &SavedWorkspaceNode::relative_path)};
};

// `selected` names its root by path and not by index, so it stays correct when normalisation drops
// or reorders entries of `roots`. The order of `roots` matters, since the later of two equal roots
// is the one that stays.
template <>
struct RecordFields<WorkspaceTreeState> {
    static constexpr std::string_view name = "WorkspaceTreeState";
    static constexpr auto fields =
        std::tuple{field("roots", &WorkspaceTreeState::roots), field("selected", &WorkspaceTreeState::selected)};
};

// Passed as a whole to normalize_extension_preferences near the end of normalize_settings. The
// layout itself accepts any text for both members.
template <>
struct RecordFields<SessionExtensionPreferences> {
    static constexpr std::string_view name = "SessionExtensionPreferences";
    static constexpr auto fields =
        std::tuple{field("session", &SessionExtensionPreferences::session),
                   field("project_workspace", &SessionExtensionPreferences::project_workspace)};
};

// The top-level record, read into default_settings(), so a member missing from an older text keeps
// its default. That holds for `version` too, and parse_settings_json bases refusal and migration
// on it. A new member needs a sensible default for older files and, if its range is limited, a
// step in normalize_settings. Making one required would reject each file stored without it.
template <>
struct RecordFields<Settings> {
    using T = Settings;
    static constexpr std::string_view name = "Settings";
    // The sequence fixes the bytes that are written. Reordering entries changes the text of an
    // unchanged record, so settings_file_holds no longer matches and the next save rewrites the
    // file. The keys are plain texts independent of the member names; renaming one cuts the link
    // to values already stored unless an alias is added. `shortcuts` needs custom functions
    // because its texts are held by command index but keyed by command name.
    static constexpr auto fields = std::tuple{
        field("version", &T::version),
        field("pinned_recent_files", &T::pinned_recent_files),
        field("recent_files", &T::recent_files),
        field("recent_file_history", &T::recent_file_history),
        field("interface", &T::interface),
        field("editor", &T::editor),
        field("language", &T::language),
        field("indentation", &T::indentation),
        field("highlighting", &T::highlighting),
        field("new_document", &T::new_document),
        field("default_directory", &T::default_directory),
        field("shortcuts", &T::shortcuts).with_reader(read_shortcuts).with_writer(write_shortcuts),
        field("last_macro", &T::last_macro),
        field("saved_macros", &T::saved_macros),
        field("external_commands", &T::external_commands),
        field("user_languages", &T::user_languages),
        field("completion_apis", &T::completion_apis),
        field("automatic_completion", &T::automatic_completion),
        field("auto_insert", &T::auto_insert),
        field("project_workspace_paths", &T::project_workspace_paths),
        field("project_panel_visible", &T::project_panel_visible),
        field("active_project_panel", &T::active_project_panel),
        field("ui_language", &T::ui_language),
        field("print", &T::print),
        field("disabled_plugin_ids", &T::disabled_plugin_ids),
        field("url", &T::url),
        field("date_time", &T::date_time),
        field("multi_instance", &T::multi_instance),
        field("delimiter", &T::delimiter),
        field("performance", &T::performance),
        field("misc", &T::misc),
        field("update_policy", &T::update_policy),
        field("selection_actions", &T::selection_actions),
        field("search_transparency", &T::search_transparency),
        field("search_history", &T::search_history),
        field("file_search", &T::file_search),
        field("searching", &T::searching),
        field("backup", &T::backup),
        field("search_window_position", &T::search_window_position),
        field("editor_context_menu", &T::editor_context_menu),
        field("styles", &T::styles),
        field("document_list", &T::document_list),
        field("remote_sftp_profiles", &T::remote_sftp_profiles),
        field("workspace_tree", &T::workspace_tree),
        field("session_extensions", &T::session_extensions),
    };
};

// Adding or removing an entry stops the build until the number is changed with it. The table is
// what gets counted and not the struct, so a new Settings member is stored only once it has its
// own entry above.
static_assert(std::tuple_size_v<decltype(RecordFields<Settings>::fields)> == 45);

}  // namespace quillmark::json
