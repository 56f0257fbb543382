// The manifest reader and its checks: a table of manifests, each with the one message it must give.
#include "quillmark/plugins/plugin_manifest.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {
namespace {

// Plugin ids, command ids and export names share this rule, and each message puts its own subject
// in front. An id that is too long gets the same text.
const std::string id_message =
    "must start with a lowercase letter and contain only lowercase ASCII letters, digits, '.', '_', or '-'";

// Runs the reader and then the checks, as loading a manifest needs both. The "json: " prefix marks
// a refusal by the reader, so a test can tell at which of the two stages a manifest failed.
std::string validate(std::string_view text) {
    auto manifest = read_plugin_manifest_json(text);
    if (!manifest) return "json: " + manifest.error();
    auto valid = validate_plugin_manifest(*manifest);
    return valid ? std::string("ok") : valid.error();
}

// Supplies valid values for everything up to the module, so the outcome depends on the members
// passed in. They are inserted as raw JSON, and their own braces need no doubling because only the
// format string is scanned for them.
std::string with_members(std::string_view members) {
    return fmt::format(R"({{"schema_version":1,"id":"w","name":"W","version":"1","module":"w.wasm",{}}})", members);
}

// The first failed check decides the message. Several rows break a later rule as well, so moving a
// check changes what they report.
TEST(PluginManifest, ValidationMessagesInCheckOrder) {
    const std::string cmd = R"({"id":"c","label":"C","export":"run"})";
    struct Case {
        std::string text;
        std::string expected;
    };
    // The rows with a bad id or name have no commands either, yet report the id or name, so those
    // checks come before the one for at least one command. Ids may have 64 characters and not 65.
    // An empty description is allowed while an empty label is not. A command that leaves out its
    // scope does not get the document scope, which is why automation-v1 needs it spelled out.
    // Capability errors for duplicates use the message name, such as OpenaiResponses, and not the
    // JSON name.
    const std::vector<Case> cases = {
        {with_members(R"("commands":[)" + cmd + "]"), "ok"},
        {with_members(R"("events":[{"event":"document-saved","export":"on_save"}])"), "ok"},
        {with_members(R"("commands":[],"events":[])"), "plugins require at least one command or event subscription"},
        // Schema comes before everything, the id included.
        {R"({"schema_version":2,"id":"Bad","name":" ","version":"1","module":"x","commands":[]})",
         "schema version 2 is unsupported; expected 1"},
        {fmt::format(R"({{"schema_version":1,"id":"{}","name":"W","version":"1","module":"w.wasm","commands":[{}]}})",
                     std::string(64, 'a'), cmd),
         "ok"},
        {fmt::format(R"({{"schema_version":1,"id":"{}","name":"W","version":"1","module":"w.wasm","commands":[{}]}})",
                     std::string(65, 'a'), cmd),
         "plugin id " + id_message},
        {R"({"schema_version":1,"id":"1a","name":"W","version":"1","module":"w.wasm"})", "plugin id " + id_message},
        {R"({"schema_version":1,"id":"","name":"W","version":"1","module":"w.wasm"})", "plugin id " + id_message},
        {R"({"schema_version":1,"id":"aB","name":"W","version":"1","module":"w.wasm"})", "plugin id " + id_message},
        {fmt::format(R"({{"schema_version":1,"id":"w","name":"{}","version":"1","module":"w.wasm","commands":[{}]}})",
                     [] {
                         std::string s;
                         // Eighty two-byte letters make 160 bytes and still pass, so the limit
                         // counts characters and not bytes.
                         for (int i = 0; i < 80; ++i) s += "é";
                         return s;
                     }(),
                     cmd),
         "ok"},
        {fmt::format(R"({{"schema_version":1,"id":"w","name":"{}","version":"1","module":"w.wasm"}})",
                     std::string(81, 'n')),
         "plugin name must contain 1 to 80 characters without surrounding whitespace"},
        {R"({"schema_version":1,"id":"w","name":"W ","version":"1","module":"w.wasm"})",
         "plugin name must contain 1 to 80 characters without surrounding whitespace"},
        {R"({"schema_version":1,"id":"w","name":"W","version":"\u00a01","module":"w.wasm"})",
         "plugin version must contain 1 to 32 characters without surrounding whitespace"},
        {R"({"schema_version":1,"id":"w","name":"W","version":"1","description":" ","module":"w.wasm"})",
         "plugin description must contain 0 to 512 characters without surrounding whitespace"},
        {with_members(R"("description":"","commands":[)" + cmd + "]"), "ok"},
        {with_members(R"("commands":[)" +
                      [&] {
                          std::string list;
                          // Every id and export is different, which leaves the count of 33 as the
                          // only thing wrong. The comma is written before each entry except the
                          // first.
                          for (int i = 0; i < 33; ++i)
                              list += fmt::format("{}{{\"id\":\"c{}\",\"label\":\"C\",\"export\":\"e{}\"}}",
                                                  i ? "," : "", i, i);
                          return list;
                      }() +
                      "]"),
         "plugins support at most 32 commands"},
        {with_members(R"("events":[)" +
                      [&] {
                          std::string list;
                          // All 17 entries subscribe to the same event, so they are duplicates
                          // too. The expected message shows that the count is checked before
                          // duplicates are looked for.
                          for (int i = 0; i < 17; ++i)
                              list +=
                                  fmt::format("{}{{\"event\":\"text-changed\",\"export\":\"e{}\"}}", i ? "," : "", i);
                          return list;
                      }() +
                      "]"),
         "plugins support at most 16 event subscriptions"},
        {with_members(R"("commands":[{"id":"C","label":"C","export":"run"}])"), "command id " + id_message},
        {with_members(R"("commands":[{"id":"c","label":"","export":"run"}])"),
         "command label must contain 1 to 80 characters without surrounding whitespace"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"Run"}])"), "command export " + id_message},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a"},{"id":"c","label":"D","export":"b"}])"),
         "duplicate command id: c"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a"},{"id":"d","label":"D","export":"a"}])"),
         "duplicate command export: a"},
        {with_members(
             R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["openai-responses","openai-responses"]}])"),
         "duplicate capability on command c: OpenaiResponses"},
        {with_members(
             R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["control-editor","openai-responses"]}])"),
         "ok"},
        // control-editor alone fails before the scope rule of automation-v1 is looked at.
        {with_members(
             R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["automation-v1","control-editor"]}])"),
         "command c requires openai-responses when control-editor is declared"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["editor-commands-v1"]}])"),
         "command c cannot declare editor-commands-v1; it is available only to event subscriptions"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["automation-v1"]}])"),
         "command c requires document scope when automation-v1 is declared"},
        {with_members(
             R"("commands":[{"id":"c","label":"C","export":"a","scope":"document","capabilities":["automation-v1"]}])"),
         "ok"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["compare-documents-v1"]}])"),
         "command c requires document scope when compare-documents-v1 is declared"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["markdown-preview-v1"]}])"),
         "command c requires document scope when markdown-preview-v1 is declared"},
        {with_members(
             R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["diagnostics-decorations-v1"]}])"),
         "command c requires document scope when diagnostics-decorations-v1 is declared"},
        {with_members(R"("commands":[{"id":"c","label":"C","export":"a","capabilities":["remote-sftp-v1"]}])"),
         "command c requires document scope when remote-sftp-v1 is declared"},
        {with_members(R"("events":[{"event":"document-saved","export":"Bad"}])"), "event export " + id_message},
        {with_members(R"("events":[{"event":"document-saved","export":"a"},{"event":"document-saved","export":"b"}])"),
         "duplicate event subscription: document-saved"},
        {with_members(
             R"("events":[{"event":"document-saved","export":"a","capabilities":["read-editor-context","read-editor-context"]}])"),
         "duplicate capability on document-saved event: ReadEditorContext"},
        {with_members(R"("events":[{"event":"document-saved","export":"a","capabilities":["openai-responses"]}])"),
         "document-saved event cannot declare command-only capability OpenaiResponses"},
        {with_members(R"("events":[{"event":"document-saved","export":"a","capabilities":["editor-commands-v1"]}])"),
         "ok"},
        // The same export twice across subscriptions and commands is accepted.
        {with_members(
             R"("commands":[{"id":"c","label":"C","export":"a"}],"events":[{"event":"text-changed","export":"a"},{"event":"theme-changed","export":"a"}])"),
         "ok"},
        {with_members(R"("author":"someone","commands":[{"id":"c","label":"C","export":"a","extra":{"x":[1]}}])"),
         "ok"},
    };
    // The manifest text is printed on failure, since many rows expect the same message and could
    // not be told apart by it.
    for (const auto& c : cases) EXPECT_EQ(validate(c.text), c.expected) << c.text;
}

// The module must be a bare file name under Windows rules as well as Unix ones, so backslashes,
// drive letters and share names are refused on every platform.
TEST(PluginManifest, ModuleRuleReadsWindowsPaths) {
    // A name ending in .wat gets this message even with a folder or drive in front, so the ending
    // is looked at before the path. The comparison is exact: tool.WAT gets the plain message, just
    // as word-count.WASM does.
    const std::string legacy =
        "legacy .wat modules are development source, not release plugins; recompile the module to .wasm and update "
        "plugin.json, or remove the stale user override to restore the bundled version";
    const std::string plain = "module must be one relative .wasm file name";
    struct Case {
        std::string module;
        std::string expected;
    };
    // The names are placed into JSON source, so they are unescaped twice. Four backslashes in the
    // C++ text are two in the JSON and one in the module name, and the zero escape becomes a real
    // NUL character only in the JSON reader. The name "..wasm" passes because a dot is left before
    // the ending, while ".wasm" has nothing there.
    const std::vector<Case> cases = {
        {"word-count.wasm", "ok"},
        {"..wasm", "ok"},
        {"bin/word-count.wasm", plain},
        {"a\\\\b.wasm", plain},
        {"./word-count.wasm", plain},
        {"C:word-count.wasm", plain},
        {"/abs.wasm", plain},
        {"\\\\\\\\server\\\\share\\\\x.wasm", plain},
        {"word-count.WASM", plain},
        {".wasm", plain},
        {"", plain},
        {"..", plain},
        {"x.wasm\\u0000", plain},
        {"x\\u0000.wasm", plain},
        {"tool.wat", legacy},
        {"sub/tool.wat", legacy},
        {"C:tool.wat", legacy},
        {"tool.WAT", plain},
    };
    for (const auto& c : cases) {
        const std::string text = with_members(R"("commands":[{"id":"c","label":"C","export":"a"}])");
        std::string replaced = text;
        // The 8 is the length of "w.wasm" with its two quotes. The quotes are part of the search,
        // so only the module value is matched.
        replaced.replace(replaced.find("\"w.wasm\""), 8, "\"" + c.module + "\"");
        EXPECT_EQ(validate(replaced), c.expected) << c.module;
    }
}

TEST(PluginManifest, ReaderRefusals) {
    // These must fail while reading, before any rule is checked. They cover a byte order mark, a
    // repeated member, null where a value is expected, wrong types, unknown names, missing
    // members, positional lists that are too short or too long, text after the object, and schema
    // versions below zero or at 2 to the power of 32, one more than 32 bits can hold.
    const std::vector<std::string> refused = {
        "\xEF\xBB\xBF" + with_members(R"("commands":[{"id":"c","label":"C","export":"a"}])"),
        with_members(R"("commands":[{"id":"c","label":"C","export":"a"}],"id":"x")"),  // duplicate
        with_members(R"("description":null,"commands":[{"id":"c","label":"C","export":"a"}])"),
        with_members(R"("commands":[{"id":"c","label":"C","export":"a","scope":null}])"),
        with_members(R"("commands":[{"id":"c","label":5,"export":"a"}])"),
        with_members(R"("commands":[{"id":"c","label":"C"}])"),  // missing export
        with_members(R"("commands":[{"id":"c","label":"C","export":"a","scope":"all"}])"),
        with_members(R"("events":[{"event":"file-saved","export":"a"}])"),
        with_members(R"("events":[["document-saved"]])"),  // export is required
        with_members(R"("commands":[["c","C","a","document","replace",[],"more"]])"),
        with_members(R"("commands":[{"id":"c","label":"C","export":"a"}]} )") + "x",
        R"([1,"w","W","1","","w.wasm",[],[],9])",  // nine values
        R"([1,"w","W","1"])",                      // description and module left out: module is required
        R"({"schema_version":-1,"id":"w","name":"W","version":"1","module":"w.wasm"})",
        R"({"schema_version":4294967296,"id":"w","name":"W","version":"1","module":"w.wasm"})",
    };
    // Just the prefix is compared, which ties the test to the stage that refuses and not to the
    // wording of the JSON error.
    for (const auto& text : refused) EXPECT_TRUE(validate(text).starts_with("json: ")) << text;

    // 126 levels of unknown nesting inside the manifest object make 127 levels: read; 128 more fail.
    const auto nested = [&](int levels) {
        // The text ends in a member "x" without a value. Removing the closing brace makes room for
        // the brackets, and the brace is put back after them.
        std::string text = with_members(R"("commands":[{"id":"c","label":"C","export":"a"}],"x":)");
        text.pop_back();
        return text + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    // The manifest object counts as a level itself, so 127 arrays make 128 levels and are read,
    // while 128 arrays make 129 and are refused. Unknown members are skipped but still count
    // towards the depth.
    EXPECT_EQ(validate(nested(127)), "ok");
    EXPECT_TRUE(validate(nested(128)).starts_with("json: "));
}

TEST(PluginManifest, PositionalForms) {
    // Values are taken by position: schema version, id, name, version, description, module,
    // commands, events. A command starts with id, label and export, so the third value "a" is the
    // export, and what follows may be left out.
    auto manifest = read_plugin_manifest_json(R"([1,"w","W","1","","w.wasm",[["c","C","a"]],[["text-changed","e"]]])");
    // Stops the test on a refusal, because the lines below look into the manifest.
    ASSERT_TRUE(manifest) << manifest.error();
    ASSERT_EQ(manifest->commands.size(), 1u);
    // The defaults are the selection as scope, replacing as result and no capabilities. They
    // decide how a short command behaves, so changing one alters existing manifests.
    EXPECT_EQ(manifest->commands[0].scope, PluginCommandScope::selection);
    EXPECT_EQ(manifest->commands[0].result, PluginCommandResult::replace);
    EXPECT_TRUE(manifest->commands[0].capabilities.empty());
    EXPECT_EQ(manifest->commands[0].export_name, "a");
    ASSERT_EQ(manifest->events.size(), 1u);
    EXPECT_EQ(manifest->events[0].event, PluginEventKind::text_changed);
    EXPECT_TRUE(validate_plugin_manifest(*manifest));
    // Six values are enough; everything left out takes its default.
    auto short_form = read_plugin_manifest_json(R"([1,"w","W","1","","w.wasm"])");
    ASSERT_TRUE(short_form);
    EXPECT_TRUE(short_form->commands.empty());
}

TEST(PluginManifest, VocabularyTexts) {
    // One capability has three texts: the name written in a manifest, a description, and the name
    // used in messages about duplicates and command-only capabilities. Manifests depend on the
    // first, so it cannot change freely.
    struct Row {
        PluginCapability capability;
        const char* json_name;
        const char* description;
        const char* message_name;
    };
    // The whole capability table, in value order.
    const Row rows[] = {
        {PluginCapability::read_editor_context, "read-editor-context", "reads editor context", "ReadEditorContext"},
        {PluginCapability::openai_responses, "openai-responses", "sends text to OpenAI", "OpenaiResponses"},
        {PluginCapability::control_editor, "control-editor", "controls open documents", "ControlEditor"},
        {PluginCapability::compare_documents_v1, "compare-documents-v1", "compares open documents",
         "CompareDocumentsV1"},
        {PluginCapability::markdown_preview_v1, "markdown-preview-v1", "shows Markdown preview", "MarkdownPreviewV1"},
        {PluginCapability::diagnostics_decorations_v1, "diagnostics-decorations-v1", "shows bounded diagnostics",
         "DiagnosticsDecorationsV1"},
        {PluginCapability::command_runner_v1, "command-runner-v1", "opens privileged command runner",
         "CommandRunnerV1"},
        {PluginCapability::automation_v1, "automation-v1", "runs bounded document automation", "AutomationV1"},
        {PluginCapability::remote_sftp_v1, "remote-sftp-v1", "opens scoped SFTP remote editing", "RemoteSftpV1"},
        {PluginCapability::editor_commands_v1, "editor-commands-v1", "issues bounded editor commands from events",
         "EditorCommandsV1"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // The row number must equal the enum value. A capability inserted in the middle shifts the
        // ones after it and fails here; a new one at the end needs a new row.
        EXPECT_EQ(static_cast<std::size_t>(row.capability), i);
        EXPECT_EQ(plugin_capability_json_name(row.capability), row.json_name);
        EXPECT_EQ(plugin_capability_description(row.capability), row.description);
        EXPECT_EQ(plugin_capability_message_name(row.capability), row.message_name);
    }
    // Listed by enum value like the capabilities, because the loop turns the index straight into a
    // kind. These are also the names manifests subscribe with.
    const char* events[] = {"document-opened",    "document-closed",  "document-saved",
                            "document-activated", "language-changed", "theme-changed",
                            "selection-changed",  "text-changed",     "shutdown-intent"};
    for (std::size_t i = 0; i < std::size(events); ++i) {
        EXPECT_EQ(plugin_event_kind_name(static_cast<PluginEventKind>(i)), events[i]);
    }
}

// The result tells whether the id was added. A repeated id, one with a capital letter and one of
// 65 characters are all refused and leave the list as it was, so a caller can pass ids from any
// source and keep a list of valid, distinct ones.
TEST(PluginManifest, InsertValidPluginId) {
    std::vector<std::string> ids;
    EXPECT_TRUE(insert_valid_plugin_id(ids, "a.b"));
    EXPECT_FALSE(insert_valid_plugin_id(ids, "a.b"));
    EXPECT_FALSE(insert_valid_plugin_id(ids, "A"));
    EXPECT_FALSE(insert_valid_plugin_id(ids, std::string(65, 'a')));
    EXPECT_TRUE(insert_valid_plugin_id(ids, "z"));
    EXPECT_EQ(ids, (std::vector<std::string>{"a.b", "z"}));
}

}  // namespace
}  // namespace quillmark
