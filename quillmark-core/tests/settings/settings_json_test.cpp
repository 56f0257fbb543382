// settings.json as text: the exact default document, round trips of every value form, the
// reader's refusals with their texts and its tolerance for unknown and missing keys.
#include "quillmark/settings/settings_json.hpp"

#include "quillmark/json/json_forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "quillmark/languages/language_names.hpp"
#include "quillmark/text/encoding_names.hpp"
#include "quillmark/text/text_encoding.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

// Read as raw bytes, so a change in spacing, key order or line ends counts as a difference. A
// deliberate change to the defaults needs this data file to be updated with it.
std::string golden_default_document() {
    return testing::read_file_bytes(std::filesystem::path(QUILLMARK_TEST_DATA_DIR) / "settings" /
                                    "default_settings.json");
}

// For texts that must be accepted. A refusal marks the test as failed but does not stop it; the
// caller then gets a plain Settings{} and its own checks run on that, so look at the first failure
// message.
Settings read_ok(std::string_view text) {
    auto settings = deserialize_settings_text(text);
    EXPECT_TRUE(settings.has_value()) << text << " gave: " << (settings ? "" : settings.error());
    return settings ? *settings : Settings{};
}

// A record that uses every value form away from its default.
Settings rich_settings() {
    Settings s;
    s.pinned_recent_files = {"C:\\pinned\\a.txt"};
    // The second path contains backslashes and double quotes, both of which must be escaped in
    // JSON and restored on reading.
    s.recent_files = {"/home/u/b.txt", "C:\\x\\\"q\".txt"};
    s.editor.theme = Theme::dark;
    s.editor.current_line_indicator = CurrentLineIndicatorSetting::frame;
    // Given in reverse order on purpose: the set sorts by enumeration value, and the round trip
    // test expects ada before rust in the text.
    s.language.disabled_languages = {LanguageId::rust, LanguageId::ada};
    // An override is stored under its language as the map key, so this also exercises an
    // enumeration used as a key instead of a value.
    s.indentation.overrides[LanguageId::markdown] = IndentationProfile{8, true};
    s.new_document = {TextEncoding::windows1252, LineEnding::lf, LanguageId::python};
    s.default_directory = {DefaultDirectoryMode::fixed, std::filesystem::path("D:\\work")};
    s.shortcuts[ShortcutCommand::undo] = "Alt+Z";
    // One step of each kind, because the reader chooses the record to fill from the step's kind.
    s.last_macro.steps = {MacroKeyStep{"text:a"}, MacroCommandStep{MacroCommand::select_all}};
    s.saved_macros = {NamedMacro{"Build", "Primary+Alt+M", {MacroKeyStep{"key:Enter"}}}};
    s.external_commands = {ExternalCommand{"Run", "F6", "python", "\"$(FULL_CURRENT_PATH)\"", "", true}};
    UserLanguage language;
    language.name = "Foo";
    language.extensions = {"foo"};
    language.prefix_keywords = {true, false};
    language.keyword_groups = {{"if", "then"}};
    language.line_comments = {"#"};
    // The values stand in field order: open, close, two empty lists of alternatives, a single
    // backslash as escape, an empty list of escape alternatives and style group 2.
    language.block_comments = {DelimiterPair{"/*", "*/", {}, {}, std::string("\\"), {}, 2}};
    language.folds = {FoldPair{{"{"}, {}, {"}"}, 1}};
    // Only the foreground colour and one flag are set; the second colour stays unset.
    language.styles["keyword"] = SyntaxTextStyle{SyntaxColor{1, 2, 3}, std::nullopt, true};
    language.nesting["comment"] = 7;
    // The three parts are the comment expression, the function rules and the class rules, the last
    // left empty.
    language.function_list = FunctionListDefinition{std::string("^#"), {FunctionListRule{"^def (\\w+)", {"\\w+"}}}, {}};
    s.user_languages = {language};
    s.completion_apis = {CompletionApi{
        "python", true, "(", ")", ",", "_", {ApiKeyword{"print", true, {ApiOverload{"None", "d", {"x"}}}}}}};
    // Only the middle one of three pairs is set, so the first and last have to survive as pairs
    // without characters. The characters lie outside ASCII, which tests more than one byte per
    // character.
    s.auto_insert.custom_pairs[1] = CustomAutoInsertPair{U'\u00AB', U'\u00BB'};
    // The third of three slots is filled while the others stay unset, so a reader that closed up
    // the gaps would put the path in the wrong place.
    s.project_workspace_paths[2] = std::filesystem::path("C:\\p.workspace");
    s.project_panel_visible = {true, false, true};
    s.active_project_panel = 2;
    s.ui_language = UiLanguage::german;
    s.print.page_format = PageFormat::a4;
    s.disabled_plugin_ids = {"acme.tool"};
    s.url.custom_schemes = {"jira:"};
    // This is a single character, not a string, and the reader demands exactly one.
    s.delimiter.open = U'\u00AB';
    s.misc.file_status_detection = FileStatusDetection::all_open_files;
    s.update_policy = UpdatePolicy::install_on_exit;
    s.search_history.find = {"a\tb"};
    s.backup.custom_backup_directory = std::filesystem::path("E:\\bak");
    // A negative coordinate is valid, as on a screen to the left of the main one, so the numbers
    // must stay signed.
    s.search_window_position = SearchDialogPosition{-1200, 40};
    s.editor_context_menu.items = {ContextMenuItemKind::copy, ContextMenuItemKind::separator,
                                   ContextMenuItemKind::delete_};
    // The style sets nothing but bold. The written text must then hold only that key, so that
    // unset parts are not turned into fixed values.
    s.styles.overrides = {
        SyntaxStyleOverride{LanguageId::python, SyntaxCategory::keywords, SyntaxTextStyle{.bold = true}, "Mono", 12}};
    s.document_list.sort = DocumentListSort::tab_order;
    // One profile for each login kind, as they are written differently: the key login as an object
    // with a path, the agent login as a bare string. The pair also covers an absent and a present
    // host key.
    s.remote_sftp_profiles = {SftpProfile{"Site", "h", 22, "u", "/", std::nullopt, SftpPrivateKeyLogin{"C:\\k"}},
                              SftpProfile{"Two", "h", 2222, "u", "/srv", "SHA256:x", SftpAgentLogin{}}};
    s.workspace_tree.roots = {SavedWorkspaceRootState{"C:\\src", {"a", "a/b"}}};
    s.workspace_tree.selected = SavedWorkspaceNode{"C:\\src", "a/b"};
    s.session_extensions.session = {"qmsession", "bak"};
    return s;
}

// Fixes the default document byte for byte, then reads it back. A new settings member changes this
// text, so the data file and the expected beginning or end may have to change with it.
TEST(SettingsJson, DefaultDocumentIsExactAndReadsBackEqual) {
    const auto text = settings_to_json(default_settings());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, golden_default_document());
    EXPECT_TRUE(text->starts_with("{\n  \"version\": 66,\n  \"pinned_recent_files\": [],\n"));
    // The document ends with the closing brace and has no line break after it.
    EXPECT_TRUE(
        text->ends_with("  \"session_extensions\": {\n    \"session\": [\n      \"qmsession\"\n    ],\n"
                        "    \"project_workspace\": [\n      \"workspace\",\n      \"xml\"\n    ]\n  }\n}"));
    const Settings back = read_ok(*text);
    EXPECT_EQ(back, default_settings());
    // Writing what was read must give the same text again; otherwise a file would change merely by
    // being loaded and saved.
    EXPECT_EQ(settings_to_json(back).value(), *text);
}

TEST(SettingsJson, EveryValueFormRoundTrips) {
    const Settings rich = rich_settings();
    const auto text = settings_to_json(rich);
    ASSERT_TRUE(text.has_value());
    const Settings back = read_ok(*text);
    // Compared through the difference function instead of plain equality, so a failure names the
    // member that was lost or changed.
    EXPECT_EQ(first_settings_difference(back, rich), std::nullopt);
    EXPECT_EQ(settings_to_json(back).value(), *text);
    // Forms the writer promises.
    EXPECT_NE(text->find("\"disabled_languages\": [\n      \"ada\",\n      \"rust\"\n    ]"), std::string::npos);
    // The key login is an object named after its variant, with the fields inside it, and
    // backslashes in the path are doubled.
    EXPECT_NE(
        text->find(
            "\"authentication\": {\n        \"private_key\": {\n          \"path\": \"C:\\\\k\"\n        }\n      }"),
        std::string::npos);
    // A variant without fields is written as a plain string instead of an object.
    EXPECT_NE(text->find("\"authentication\": \"agent\""), std::string::npos);
    // An unset host key is written as null, not left out, unlike the unset parts of a style.
    EXPECT_NE(text->find("\"host_key_sha256\": null"), std::string::npos);
    EXPECT_NE(text->find("\"style\": {\n          \"bold\": true\n        },\n        \"font_family\": \"Mono\""),
              std::string::npos);
    EXPECT_NE(text->find("{\n        \"kind\": \"command\",\n        \"command\": \"select_all\"\n      }"),
              std::string::npos);
    // The first pair was never set and still appears, with null for its character, because the
    // list has a fixed length of three.
    EXPECT_NE(text->find("\"custom_pairs\": [\n      {\n        \"open\": null,"), std::string::npos);
}

TEST(SettingsJson, PathThatIsNotUtf8FailsTheWrite) {
    Settings settings;
    // The byte FF cannot occur in valid UTF-8. The dot after it also ends the hexadecimal escape,
    // so exactly one byte is meant.
    settings.recent_files = {std::filesystem::path("/tmp/\xFF.txt")};
    const auto text = settings_to_json(settings);
    // One bad path fails the whole write. No text is returned in which the path is altered or
    // dropped.
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

// Fixes the wording of the reader's refusals, which users see inside status messages. A change of
// wording in the reader therefore needs a change here.
TEST(SettingsJson, RefusalsCarryTheirTexts) {
    struct Case {
        std::string_view text;
        // Only the start of the message is listed; the position in the text follows it and is
        // checked separately for each case.
        std::string_view begins;
    };
    // Numbers sit just past their range: 4294967296 for 32 unsigned bits, 2147483648 for 32 signed
    // bits, 65536 for 16 and 256 for 8. A number such as 66.0 is refused although its value is
    // whole. A list of three that is too short reports its length, while one that is too long
    // reports trailing characters. The two names of the current line setting count as one field,
    // so giving both is a duplicate. Unknown keys are skipped, but their values must still be
    // valid JSON.
    const Case cases[] = {
        {R"({"version": 66, "version": 66})", "duplicate field `version`"},
        {R"({"version": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"version": 66.0})", "invalid type: floating point `66.0`, expected u32"},
        {R"({"version": null})", "invalid type: null, expected u32"},
        {R"({"version": "66"})", "invalid type: string \"66\", expected u32"},
        {R"({"version": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"editor": {"font_size": 256}})", "invalid value: integer `256`, expected u8"},
        {R"({"editor": {"font_size": 10.5}})", "invalid type: floating point `10.5`, expected u8"},
        {R"({"interface": {"left_dock_width": 70000}})", "invalid value: integer `70000`, expected u16"},
        {R"({"search_window_position": {"x": 2147483648, "y": 0}})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"search_window_position": {"x": 5}})", "missing field `y`"},
        {R"({"editor": {"word_wrap": 1}})", "invalid type: integer `1`, expected a boolean"},
        {R"({"editor": 5})", "invalid type: integer `5`, expected struct EditorPreferences"},
        {R"({"ui_language": "German"})",
         "unknown variant `German`, expected one of `system`, `english`, `french`, `german`, `spanish`"},
        {R"({"ui_language": {"german": 1}})", "invalid type: integer `1`, expected unit variant"},
        {R"({"ui_language": 3})", "expected value"},
        {R"({"editor": {"theme": "Dark"}})", "unknown variant `Dark`, expected `light` or `dark`"},
        {R"({"update_policy": "install-on-exit"})", "unknown variant `install-on-exit`"},
        {R"({"misc": {"file_status_detection": "current_file"}})", "unknown variant `current_file`"},
        {R"({"document_list": {"sort": "tab_order"}})", "unknown variant `tab_order`"},
        {R"({"editor_context_menu": {"items": ["select_all"]}})", "unknown variant `select_all`"},
        {R"({"new_document": {"encoding": "UTF8"}})", "unknown variant `UTF8`, expected one of `utf8`, `utf8_bom`"},
        {R"({"new_document": {"line_ending": "crlf"}})", "unknown variant `crlf`"},
        {R"({"language": {"disabled_languages": ["klingon"]}})", "unknown variant `klingon`"},
        {R"({"indentation": {"overrides": {"klingon": {}}}})", "unknown variant `klingon`"},
        {R"({"project_panel_visible": [true, false]})", "invalid length 2, expected an array of length 3"},
        {R"({"project_panel_visible": [true, false, true, false]})", "trailing characters"},
        {R"({"project_panel_visible": [true, null, false]})", "invalid type: null, expected a boolean"},
        {R"({"project_workspace_paths": {}})", "invalid type: map, expected an array of length 3"},
        {R"({"auto_insert": {"custom_pairs": [{}, {}]}})", "invalid length 2, expected an array of length 3"},
        {R"({"auto_insert": {"custom_pairs": [{"open": "ab"}, {}, {}]}})",
         "invalid value: string \"ab\", expected a character"},
        {R"({"delimiter": {"open": null}})", "invalid type: null, expected a character"},
        {R"({"delimiter": {"open": ""}})", "invalid value: string \"\", expected a character"},
        {R"({"editor": {"current_line_indicator": 1}})",
         "data did not match any variant of untagged enum CurrentLineIndicatorSetting"},
        {R"({"editor": {"current_line_indicator": "Frame"}})",
         "data did not match any variant of untagged enum CurrentLineIndicatorSetting"},
        {R"({"editor": {"current_line_indicator": "frame", "highlight_current_line": true}})",
         "duplicate field `current_line_indicator`"},
        {R"({"shortcuts": {"undo": null}})", "invalid type: null, expected a string"},
        {R"({"shortcuts": {"undo": "A", "undo": "B"}})", "duplicate field `undo`"},
        {R"({"last_macro": {"steps": [{"kind": "command", "command": "select-all"}]}})",
         "unknown variant `select-all`"},
        {R"({"last_macro": {"steps": [{"value": "x"}]}})", "missing field `kind`"},
        {R"({"last_macro": {"steps": [{"kind": "key"}]}})", "missing field `value`"},
        {R"({"last_macro": {"steps": [{"kind": "mouse"}]}})", "unknown variant `mouse`, expected `key` or `command`"},
        {R"({"remote_sftp_profiles": [{"name": "a", "host": "h", "username": "u", "root": "/", "authentication": "agent"}]})",
         "missing field `port`"},
        {R"({"remote_sftp_profiles": [["a", "h", 22, "u", "/", null]]})",
         "invalid length 6, expected struct SftpProfile with 7 elements"},
        {R"({"remote_sftp_profiles": [{"name": "a", "host": "h", "port": 1, "username": "u", "root": "/", "authentication": "private_key"}]})",
         "invalid type: unit variant, expected struct variant"},
        {R"({"remote_sftp_profiles": [{"name": "a", "host": "h", "port": 1, "username": "u", "root": "/", "authentication": {"private_key": {}}}]})",
         "missing field `path`"},
        {R"({"remote_sftp_profiles": [{"name": "a", "host": "h", "port": 65536, "username": "u", "root": "/", "authentication": "agent"}]})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"styles": {"overrides": [{"style": {"foreground": {"red": 1, "green": 2}}}]}})", "missing field `blue`"},
        {R"({"styles": {"overrides": [{"font_size": 300}]}})", "invalid value: integer `300`, expected u8"},
        {R"({"user_languages": [{"name": "x", "extensions": [], "case_insensitive": false, "prefix_keywords": [], "keyword_groups": [], "line_comments": [], "block_comments": [], "delimiters": [], "operators": []}]})",
         "missing field `folds`"},
        {R"({"completion_apis": [{"language": "x"}]})", "missing field `ignore_case`"},
        {R"({"workspace_tree": {"roots": {}}})", "invalid type: map, expected a sequence"},
        {R"({"search_history": {"find": [1]}})", "invalid type: integer `1`, expected a string"},
        {R"({"unknown": [1, }, "version": 66})", "expected value"},
        {R"({} x)", "trailing characters"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {R"("settings")", "invalid type: string \"settings\", expected struct Settings"},
    };
    // Each text has one cause for refusal that is reported first, so the start of the message is
    // enough to identify it.
    for (const auto& c : cases) {
        const auto settings = deserialize_settings_text(c.text);
        // ASSERT is needed here: the lines below read the error, which exists only after a
        // refusal. It ends the test at the first text that is accepted by mistake.
        ASSERT_FALSE(settings.has_value()) << c.text;
        EXPECT_TRUE(settings.error().starts_with(c.begins)) << c.text << "\n gave: " << settings.error();
        // Each refusal also says where in the text it arose, including those for a wrong type or a
        // missing field.
        EXPECT_NE(settings.error().find(" at line "), std::string::npos) << settings.error();
    }
}

// A bad value may be megabytes long; its refusal quotes its first 80 characters and marks the cut.
TEST(SettingsJson, RefusalsQuoteAtMostEightyCharactersOfABadValue) {
    // Ten mebibytes make it plain if the value is copied whole into the message, and the size
    // check below then fails.
    const std::string huge(10 * 1024 * 1024, 'x');
    const std::string long_value(200, 'x');
    // Each accented letter takes two bytes in UTF-8, so 100 of them are 200 bytes. The cut has to
    // count characters: 80 letters are 160 bytes, and a cut at 80 bytes would keep only 40.
    std::string accented;
    for (int i = 0; i < 100; ++i) accented += "é";
    std::string eighty_accented;
    for (int i = 0; i < 80; ++i) eighty_accented += "é";
    const std::string eighty(80, 'x');
    // These texts are joined at run time, so the case owns them as strings; views would point at
    // temporaries that are already gone.
    struct Case {
        std::string text;
        std::string begins;
    };
    // The cut is tried in four places that quote a value: a wrong type, an unknown variant, an
    // unknown step kind and a string that should be a single character. The mark for the cut
    // stands inside the quotes.
    const Case cases[] = {
        {R"({"version": ")" + huge + R"("})", "invalid type: string \"" + eighty + "…\", expected u32"},
        {R"({"editor": {"theme": ")" + long_value + R"("}})",
         "unknown variant `" + eighty + "…`, expected `light` or `dark`"},
        {R"({"last_macro": {"steps": [{"kind": ")" + long_value + R"("}]}})",
         "unknown variant `" + eighty + "…`, expected `key` or `command`"},
        {R"({"delimiter": {"open": ")" + accented + R"("}})",
         "invalid value: string \"" + eighty_accented + "…\", expected a character"},
    };
    for (const auto& c : cases) {
        const auto settings = deserialize_settings_text(c.text);
        ASSERT_FALSE(settings.has_value());
        // The output of a failing check is shortened as well, or it could print ten mebibytes.
        EXPECT_TRUE(settings.error().starts_with(c.begins)) << settings.error().substr(0, 400);
        // The start alone would not reveal a long rest. Even the accented case fits: about 160
        // bytes of quoted letters plus a short frame stay well below 400.
        EXPECT_LT(settings.error().size(), 400U);
    }
}

// The counterpart of the refusals: forms that older, newer or hand-edited files may contain, each
// with the settings they must lead to.
TEST(SettingsJson, ToleratesUnknownAndMissingKeys) {
    struct Case {
        std::string_view text;
        // Each check is a function of its own, because a row looks only at the members its text is
        // meant to set or leave alone.
        std::function<bool(const Settings&)> holds;
    };
    // An empty object and an empty list both give the full defaults, since a record may also be
    // written as a list of its fields in order. Unknown keys are skipped at any depth. The number
    // -0 is accepted as 0, while -1 is refused for an unsigned field. A variant may be a string or
    // an object with null inside. The older key for the current line takes a boolean: false gives
    // none, and true under the newer key gives background.
    const Case cases[] = {
        {"{}", [](const Settings& s) { return s == default_settings(); }},
        {"[]", [](const Settings& s) { return s == default_settings(); }},
        {R"({"future": {"a": [1, {"b": null}]}, "panel_state": {"document_map": false}})",
         [](const Settings& s) { return s == default_settings(); }},
        {R"({"active_project_panel": -0})", [](const Settings& s) { return s.active_project_panel == 0; }},
        {R"({"version": 12, "editor": {"font_size": 20}})",
         [](const Settings& s) {
             // The version is kept as read, so 12 stays 12. Within the editor record only the font
             // size changes; the tab width keeps its default of 4 and the other groups stay whole.
             return s.version == 12 && s.editor.font_size == 20 && s.editor.tab_width == 4 &&
                    s.interface == InterfacePreferences{};
         }},
        {R"({"ui_language": {"german": null}})", [](const Settings& s) { return s.ui_language == UiLanguage::german; }},
        {R"({"editor": {"theme": {"dark": null}}})", [](const Settings& s) { return s.editor.theme == Theme::dark; }},
        {R"({"editor": {"current_line_indicator": true}})",
         [](const Settings& s) { return s.editor.current_line_indicator == CurrentLineIndicatorSetting::background; }},
        {R"({"editor": {"highlight_current_line": false}})",
         [](const Settings& s) { return s.editor.current_line_indicator == CurrentLineIndicatorSetting::none; }},
        {R"({"editor": {"current_line_indicator": {"frame": null}}})",
         [](const Settings& s) { return s.editor.current_line_indicator == CurrentLineIndicatorSetting::frame; }},
        {R"({"language": {"disabled_languages": ["rust", "ada", "rust"]}})",
         [](const Settings& s) {
             // A language listed twice is no error; the set keeps it once.
             return s.language.disabled_languages == std::set{LanguageId::ada, LanguageId::rust};
         }},
        {R"({"indentation": {"overrides": {"markdown": [8], "markdown": {"indent_with_spaces": true}}}})",
         [](const Settings& s) {
             // A repeated map key replaces the earlier entry as a whole. The first entry sets the
             // width to 8, the second sets only the spaces flag, and the width is back at its
             // default of 4. Compare the shortcuts, where a repeated key is refused.
             return s.indentation.overrides.at(LanguageId::markdown) == IndentationProfile{4, true};
         }},
        {R"({"shortcuts": ["Alt+N"]})",
         [](const Settings& s) {
             // Shortcuts are read like a record, so a list fills them in command order. One
             // element sets the first command, new_document, and the rest keep their default keys.
             auto expected = default_shortcuts();
             expected[ShortcutCommand::new_document] = "Alt+N";
             return s.shortcuts == expected;
         }},
        {R"({"multi_instance": {"mode": "always_multi_instance", "panel_state": {"document_map": false}}})",
         [](const Settings& s) {
             // Here panel_state is a known member and one flag in it is changed; its other flag
             // and the remaining members keep their defaults. At the top level the same key is
             // unknown and ignored.
             return s.multi_instance.mode == MultiInstanceMode::always_multi_instance &&
                    !s.multi_instance.panel_state.document_map && s.multi_instance.panel_state.function_list &&
                    !s.multi_instance.workspace_visible;
         }},
        {R"({"session_extensions": {"session": ["x"]}})",
         [](const Settings& s) {
             // Giving one of the two lists does not empty the other, which keeps its defaults. An
             // empty list that is actually written, as in the next row, does stay empty.
             return s.session_extensions.project_workspace == std::vector<std::string>{"workspace", "xml"};
         }},
        {R"({"editor_context_menu": {"items": []}})",
         [](const Settings& s) { return s.editor_context_menu.items.empty(); }},
        {R"({"editor_context_menu": []})",
         [](const Settings& s) { return s.editor_context_menu.items == default_context_menu_items(); }},
        {R"({"print": {"page_format": "a4", "landscape": true}})",
         [](const Settings& s) {
             // 18 millimetres and 10 points are the defaults for the members that the text leaves
             // out.
             return s.print.page_format == PageFormat::a4 && s.print.margin_top_mm == 18 && s.print.font_size_pt == 10;
         }},
        {R"({"search_window_position": null})", [](const Settings& s) { return !s.search_window_position; }},
        {R"({"search_window_position": [-1200, 40]})",
         [](const Settings& s) {
             // The list form takes x first and then y, and gives the same result as the form with
             // names.
             return s.search_window_position == SearchDialogPosition{-1200, 40};
         }},
        {R"({"last_macro": {"steps": [{"value": "text:a", "kind": "key", "extra": 1}]}})",
         [](const Settings& s) { return s.last_macro.steps == std::vector<MacroStep>{MacroKeyStep{"text:a"}}; }},
        {R"({"remote_sftp_profiles": [{"name": "a", "host": "h", "port": 0, "username": "u", "root": "", "authentication": {"private_key": ["k"]}}]})",
         [](const Settings& s) {
             // The absent host key reads as unset, and the key login accepts its path in list
             // form. Port 0 and an empty root pass as well: the reader checks types and ranges,
             // not whether a connection could work.
             return s.remote_sftp_profiles.size() == 1 && !s.remote_sftp_profiles[0].host_key_sha256 &&
                    s.remote_sftp_profiles[0].authentication == SftpAuthentication{SftpPrivateKeyLogin{"k"}};
         }},
        {R"({"remote_sftp_profiles": [["a", "h", 1, "u", "/", null, {"agent": null}]]})",
         [](const Settings& s) {
             // A whole profile in list form needs all seven places, with null standing for the
             // unset host key. The agent login is given as an object with null, which equals the
             // bare string.
             return s.remote_sftp_profiles.at(0).authentication == SftpAuthentication{SftpAgentLogin{}};
         }},
        {R"({"user_languages": [{"name": "x", "extensions": [], "case_insensitive": false, "prefix_keywords": [], "keyword_groups": [], "line_comments": [], "block_comments": [], "delimiters": [], "operators": [], "folds": []}]})",
         [](const Settings& s) {
             // All required fields are there, though most are empty lists, and number syntax is
             // optional, so it comes out in its default form.
             return s.user_languages.size() == 1 && s.user_languages[0].numbers == NumberSyntax{};
         }},
    };
    for (const auto& c : cases) {
        // A refused text has already been reported inside read_ok(); the check below then runs on
        // plain settings and may report a second failure.
        const Settings settings = read_ok(c.text);
        EXPECT_TRUE(c.holds(settings)) << c.text;
    }
}

TEST(SettingsJson, MembersInAnyOrderAreWrittenInRecordOrder) {
    // The keys come in reverse order at both levels, so the checks below cover the outer record
    // and a nested one.
    const Settings settings =
        read_ok(R"({"session_extensions": {"project_workspace": ["w"], "session": ["s"]}, "version": 66})");
    const std::string text = settings_to_json(settings).value();
    EXPECT_LT(text.find("\"version\""), text.find("\"session_extensions\""));
    // The order on writing comes from the record alone. A file edited by hand thus returns to the
    // usual layout at the next save.
    EXPECT_LT(text.find("\"session\": ["), text.find("\"project_workspace\": ["));
}

TEST(SettingsJson, EqualityReportsTheFirstDifferingMember) {
    Settings a = default_settings();
    // The copy is made by an explicit call and starts out equal; the next check makes sure of that
    // before anything is changed.
    Settings b = clone_settings(a);
    EXPECT_EQ(first_settings_difference(a, b), std::nullopt);
    // Two members are changed, but only the earlier one in record order is reported: misc comes
    // before session_extensions.
    b.misc.close_to_tray = true;
    b.session_extensions.session.push_back("x");
    EXPECT_EQ(first_settings_difference(a, b), "misc");
    EXPECT_NE(a, b);
}

// Compares a name table with the expected list in both directions, value to name and name to
// value. It relies on the values running from 0 without gaps, since the position in the list is
// cast to the enumeration.
template <class E>
void expect_names(std::initializer_list<std::string_view> names) {
    const auto& table = json::EnumNames<E>::names;
    // The sizes are compared first, so a value added without a line here is noticed. A failure
    // leaves only this helper, and the test goes on with the next enumeration.
    ASSERT_EQ(table.size(), names.size()) << json::EnumNames<E>::type_name;
    std::size_t value = 0;
    for (const std::string_view name : names) {
        EXPECT_EQ(json::enum_name(static_cast<E>(value)), name) << json::EnumNames<E>::type_name << " " << value;
        // Reading the name back has to give the same value, or a saved setting would load as
        // another one.
        EXPECT_EQ(json::enum_from_name<E>(name), static_cast<E>(value)) << name;
        ++value;
    }
}

// Every enumeration of the settings document spells its values by these names, in value order.
TEST(SettingsJson, EveryEnumerationSpellsItsValuesInOrder) {
    // These names are stored in users' files, so renaming one makes existing files unreadable.
    // Reordering values is a change too, as sets and maps are written in value order.
    expect_names<Theme>({"light", "dark"});
    expect_names<LineNumberWidth>({"automatic", "fixed"});
    expect_names<CurrentLineIndicatorSetting>({"none", "background", "frame"});
    expect_names<AutoIndentMode>({"none", "basic", "advanced"});
    expect_names<DefaultDirectoryMode>({"follow_current_document", "remember_last_used", "fixed"});
    expect_names<CompletionSource>({"words", "functions", "words_and_functions"});
    expect_names<UiLanguage>({"system", "english", "french", "german", "spanish"});
    expect_names<PageFormat>({"letter", "a4"});
    expect_names<LinkIndicator>({"underline", "background", "underline_and_background"});
    expect_names<MultiInstanceMode>({"mono_instance", "always_multi_instance", "session_in_new_instance"});
    // These three keep capital letters, unlike the other lists here, which is why current_file is
    // refused by the reader.
    expect_names<FileStatusDetection>({"Disabled", "CurrentFile", "AllOpenFiles"});
    expect_names<UpdatePolicy>({"notify_only", "install_on_exit", "disabled"});
    expect_names<SearchTransparencyMode>({"on_losing_focus", "always"});
    expect_names<FileBackupMode>({"none", "simple", "verbose"});
    // Context menu items use hyphens while macro commands use underscores, so the same action is
    // select-all here and select_all there. The reader does not accept one for the other.
    expect_names<ContextMenuItemKind>({"separator", "undo", "redo", "cut", "copy", "paste", "delete", "select-all",
                                       "uppercase", "lowercase", "open-file", "search-internet", "toggle-line-comment",
                                       "block-comment", "block-uncomment", "duplicate-line"});
    // Hyphens again: the value is called tab_order in the code, but only tab-order can be read.
    expect_names<DocumentListSort>({"tab-order", "name", "extension", "path"});
    // The middle value is spelled cr_lf; the shorter crlf is refused.
    expect_names<LineEnding>({"lf", "cr_lf", "cr"});
    expect_names<MacroCommand>({"undo", "redo", "cut", "copy", "paste", "select_all", "duplicate_line", "delete_line",
                                "move_line_up", "move_line_down", "insert_date_time_short", "insert_date_time_long",
                                "insert_date_time_iso8601", "insert_date_time_custom", "copy_full_path",
                                "copy_file_name", "copy_directory_path"});
    expect_names<LineCommentPosition>({"anywhere", "beginning_of_line", "after_leading_whitespace"});
    expect_names<DecimalSeparator>({"dot", "comma", "both"});
    expect_names<SyntaxCategory>({"comments", "keywords", "strings", "numbers", "functions", "types", "constants",
                                  "properties", "operators", "embedded"});
    // The position in this list is the value: ada is 1 and rust is 27, which is why ada comes
    // first when both are written as disabled. A language inserted in the middle moves all that
    // follow, so it has to go in the same place here.
    expect_names<LanguageId>(
        {"plain-text", "ada",         "assembly",    "auto-it",     "batch",        "bash",    "c",
         "c-make",     "cobol",       "common-lisp", "c-sharp",     "cpp",          "css",     "d",
         "dart",       "diff",        "dockerfile",  "elixir",      "erlang",       "fortran", "forth",
         "gdscript",   "go",          "haskell",     "html",        "ini",          "java",    "rust",
         "json",       "json5",       "julia",       "kotlin",      "latex",        "lua",     "makefile",
         "markdown",   "matlab",      "nim",         "objective-c", "ocaml",        "pascal",  "perl",
         "php",        "power-shell", "properties",  "post-script", "toml",         "python",  "r",
         "raku",       "ruby",        "sas",         "scala",       "scheme",       "tcl",     "java-script",
         "sql",        "swift",       "type-script", "tsx",         "visual-basic", "verilog", "vhdl",
         "xml",        "yaml",        "user-defined"});
    // Names are matched exactly, so UTF8 in capitals is refused. The variants with and without a
    // byte order mark are separate values and have separate names.
    expect_names<TextEncoding>(
        {"utf8",         "utf8_bom",    "utf16_le",   "utf16_be",    "utf16_le_bomless", "utf16_be_bomless",
         "windows1252",  "iso8859_6",   "oem720",     "windows1256", "iso8859_4",        "iso8859_13",
         "oem775",       "windows1257", "iso8859_14", "iso8859_5",   "koi8_r",           "koi8_u",
         "mac_cyrillic", "oem855",      "oem866",     "windows1251", "oem852",           "windows1250",
         "big5",         "gb2312",      "gb18030",    "iso8859_2",   "iso8859_7",        "oem737",
         "oem869",       "windows1253", "iso8859_8",  "oem862",      "windows1255",      "euc_jp",
         "iso2022_jp",   "shift_jis",   "windows949", "euc_kr",      "oem861",           "oem865",
         "tis620",       "iso8859_3",   "iso8859_9",  "oem857",      "windows1254",      "iso8859_1",
         "iso8859_15",   "oem850",      "oem858",     "oem860",      "oem863",           "oem437",
         "windows1258"});
}

// The names exist in two tables, one for settings and one for documents. They must agree, or an
// encoding saved by one side could not be understood by the other.
TEST(SettingsJson, EncodingNamesAgreeWithTheDocumentsTable) {
    for (const TextEncoding encoding : all_text_encodings()) {
        EXPECT_EQ(json::enum_name(encoding), encoding_serialized_name(encoding));
    }
    // Encodings come from a function that lists them, but line endings are written out by hand, so
    // a new one has to be added to this list.
    for (const LineEnding ending : {LineEnding::lf, LineEnding::cr_lf, LineEnding::cr}) {
        EXPECT_EQ(json::enum_name(ending), line_ending_serialized_name(ending));
    }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// The records of user-defined languages and completion lists, field by field: every field in its
// written order, a required one missing is a "missing field" refusal, any other takes its default.
struct RecordField {
    // The names here, in this order, are the expected layout; the test takes nothing about fields
    // from the records themselves.
    std::string_view name;
    std::string_view value;  // "@Record" stands for a whole record of that kind
    // A required field has no default: leaving it out refuses the whole document. Marking a field
    // wrongly fails the test in either direction.
    bool required;
};
struct RecordTable {
    // Must match the name used after the @ sign in other tables, since record_json() looks records
    // up by it.
    std::string_view record;
    std::vector<RecordField> fields;
};

// Describes two trees of records, with UserLanguage and CompletionApi at their roots and the
// others reached through @ names. Most sample values differ from the defaults so that they show up
// when written. A value may contain one @ name at most, because only the first is replaced.
const std::vector<RecordTable>& language_record_tables() {
    // Built once and shared by all calls. The longer raw string form is needed for stop_function,
    // whose value contains a closing parenthesis followed by a quote and would end the plain form
    // too early.
    static const std::vector<RecordTable> tables = {
        {"UserLanguage",
         {{"name", R"("L")", true},
          {"extensions", R"(["l"])", true},
          {"case_insensitive", "true", true},
          {"prefix_keywords", "[true, false, false, false, false, false, false, false]", true},
          {"keyword_groups", R"([["k"], [], [], [], [], [], [], []])", true},
          {"multi_part_keywords", "[[@MultiPartKeyword], [], [], [], [], [], [], []]", false},
          {"line_comments", R"(["//"])", true},
          {"line_comment_position", R"("beginning_of_line")", false},
          {"line_comment_continue", R"(["\\"])", false},
          {"line_comment_close", R"(["!"])", false},
          {"block_comments", "[@DelimiterPair]", true},
          {"delimiters", "[@DelimiterPair]", true},
          {"operators", R"(["+"])", true},
          {"word_operators", R"(["and"])", false},
          {"numbers", "@NumberSyntax", false},
          {"folds", "[@FoldPair]", true},
          {"styles", R"({"COMMENTS": {"bold": true}})", false},
          {"nesting", R"({"COMMENTS": 1})", false},
          {"function_list", "@FunctionListDefinition", false}}},
        {"MultiPartKeyword", {{"parts", R"(["a", "b"])", true}, {"allow_newlines", "true", true}}},
        {"DelimiterPair",
         {{"open", R"("<")", true},
          {"close", R"(">")", true},
          {"open_alternatives", R"(["["])", false},
          {"close_alternatives", R"(["]"])", false},
          {"escape", R"("\\")", false},
          {"escape_alternatives", R"(["^"])", false},
          {"style_group", "2", false}}},
        {"NumberSyntax",
         {{"digit_prefixes", R"(["#"])", false},
          {"extended_prefixes", R"(["0x"])", false},
          {"prefix_extras", R"(["a"])", false},
          {"suffix_extras", R"(["b"])", false},
          {"extended_suffixes", R"(["h"])", false},
          {"digit_suffixes", R"(["L"])", false},
          {"ranges", R"([".."])", false},
          {"decimal_separator", R"("comma")", false}}},
        {"FoldPair",
         {{"open", R"(["{"])", true},
          {"middle", R"(["else"])", true},
          {"close", R"(["}"])", true},
          {"style_group", "1", false}}},
        {"FunctionListDefinition",
         {{"comment_expression", R"("#.*")", false},
          {"functions", "[@FunctionListRule]", false},
          {"classes", "[@FunctionListClassRule]", false}}},
        {"FunctionListRule", {{"main_expression", R"("f")", false}, {"name_expressions", R"(["n"])", false}}},
        {"FunctionListClassRule",
         {{"main_expression", R"("c")", false},
          {"name_expressions", R"(["m"])", false},
          {"functions", "[@FunctionListRule]", false}}},
        {"CompletionApi",
         {{"language", R"("L")", true},
          {"ignore_case", "true", true},
          {"start_function", R"x("(")x", true},
          {"stop_function", R"x(")")x", true},
          {"parameter_separator", R"(",")", true},
          {"additional_word_characters", R"("_")", true},
          {"keywords", "[@ApiKeyword]", true}}},
        {"ApiKeyword", {{"name", R"("f")", true}, {"function", "true", false}, {"overloads", "[@ApiOverload]", true}}},
        {"ApiOverload",
         {{"return_value", R"("int")", true}, {"description", R"("d")", true}, {"parameters", R"(["a"])", true}}},
    };
    return tables;
}

// The record as JSON; in the record `without_in` the field `without` is left out.
std::string record_json(std::string_view record, std::string_view without_in = {}, std::string_view without = {}) {
    const auto& tables = language_record_tables();
    // The name has to be one from the tables, as the result of the search is used directly.
    const auto table = std::ranges::find(tables, record, &RecordTable::record);
    std::string out = "{";
    for (const auto& field : table->fields) {
        if (record == without_in && field.name == without) continue;
        // A copy, because the @ name is replaced in it and the shared table must stay as it is.
        std::string value(field.value);
        if (const auto at = value.find('@'); at != std::string::npos) {
            // The name ends at the next closing bracket. For "[@FoldPair]" the sign is at 1 and
            // the bracket at 10, so the 8 characters from 2 on are the name. A bare
            // "@NumberSyntax" has no bracket; the length then becomes huge and is cut off at the
            // end of the string.
            const auto end = value.find_first_of("]}", at);
            // The call recurses until no @ name is left, and passes the omission on so that it
            // also reaches records several levels down. It ends because no record contains itself.
            value.replace(at, end - at, record_json(value.substr(at + 1, end - at - 1), without_in, without));
        }
        // Tests the text so far instead of the field's index, so there is no leading comma when
        // the first field is the one left out.
        if (out.size() > 1) out += ", ";
        out += "\"" + std::string(field.name) + "\": " + value;
    }
    return out + "}";
}

// Puts one complete record of each root into a settings document. Without arguments nothing is
// left out; otherwise both trees are searched, though the named record occurs in only one of them.
std::string language_document(std::string_view without_in = {}, std::string_view without = {}) {
    return "{\"user_languages\": [" + record_json("UserLanguage", without_in, without) + "], \"completion_apis\": [" +
           record_json("CompletionApi", without_in, without) + "]}";
}

// Checks each field of the tables in two ways: the writer puts it after the fields before it, and
// the reader refuses or accepts its absence as the table says. A new field in one of these records
// needs a row in its table to be covered.
TEST(SettingsJson, UserLanguageAndCompletionRecordsHoldEveryFieldOfTheirTables) {
    const Settings full = read_ok(language_document());
    ASSERT_EQ(full.user_languages.size(), 1u);
    ASSERT_EQ(full.completion_apis.size(), 1u);
    // The text is written from the settings just read, so a field the reader dropped or the writer
    // forgot cannot appear with its sample value.
    const std::string written = settings_to_json(full).value();
    for (const auto& table : language_record_tables()) {
        SCOPED_TRACE(table.record);
        // CompletionApi, ApiKeyword and ApiOverload belong to the completion tree; the other
        // records are found below user_languages.
        const bool completion = table.record.starts_with("CompletionApi") || table.record.starts_with("Api");
        // The search starts at the right section, because names such as name and functions occur
        // in several records and an earlier match would prove nothing.
        std::size_t at = written.find(completion ? "\"completion_apis\": " : "\"user_languages\": ");
        for (const auto& field : table.fields) {
            // Searching from the position of the field before makes the order count: a field must
            // be found at a later place in the text than its predecessor.
            const auto found = written.find("\"" + std::string(field.name) + "\": ", at);
            EXPECT_NE(found, std::string::npos) << field.name << " is written after the fields before it";
            // After a miss the old position is kept, so one absent field does not make the
            // following ones fail as well.
            if (found != std::string::npos) at = found;
            // Everything else in the document is complete, so a refusal can only come from the one
            // field left out.
            const auto read = deserialize_settings_text(language_document(table.record, field.name));
            if (field.required) {
                // Ends the whole test, because the next line reads an error that exists only after
                // a refusal.
                ASSERT_FALSE(read.has_value()) << field.name;
                EXPECT_TRUE(read.error().starts_with("missing field `" + std::string(field.name) + "`"))
                    << read.error();
            } else {
                EXPECT_TRUE(read.has_value()) << field.name << ": " << (read ? "" : read.error());
            }
        }
    }
    // The sample document sets the separator to comma, so reading dot shows that the absent record
    // takes its default.
    const Settings sparse = read_ok(language_document("UserLanguage", "numbers"));
    EXPECT_EQ(sparse.user_languages[0].numbers.decimal_separator, DecimalSeparator::dot);
    // The record also lacks most of its required fields, but the repeated key is reported first,
    // since it is met while reading and absent fields are known only at the end.
    const auto twice = deserialize_settings_text(R"({"completion_apis": [{"language": "a", "language": "b"}]})");
    ASSERT_FALSE(twice.has_value());
    EXPECT_TRUE(twice.error().starts_with("duplicate field `language`")) << twice.error();
    // The document is built anew by each call with the same text, so a position found in one is
    // valid in another. Only one letter changes, from small to capital.
    const auto capital = deserialize_settings_text(
        language_document().replace(language_document().find("beginning_of_line"),
                                    std::string_view("beginning_of_line").size(), "Beginning_of_line"));
    ASSERT_FALSE(capital.has_value());
    // Variant names in these records are matched exactly too, and the message repeats the name as
    // it was given.
    EXPECT_TRUE(capital.error().starts_with("unknown variant `Beginning_of_line`")) << capital.error();
}

}  // namespace
}  // namespace quillmark
