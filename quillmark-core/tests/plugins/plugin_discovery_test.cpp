// Discovery over small plugin trees on disk: order, limits, replacement, refusals and the log.
#include "quillmark/plugins/plugin_discovery.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Each case builds a scratch tree with add_plugin, scans it through discover_plugins_in or
// start_plugins, and compares the registry, the errors and the JSON lines log with exact values.
// The bundled folder is scanned first and the user folder second, so a user plugin can take the
// slot of a bundled one with the same id. Helpers reduce a PluginDiscovery to its ids or messages
// in their original order, which makes one vector comparison check both content and order. Where a
// test logs several times to one file, entries pile up, so the later counts include the earlier
// ones.
std::string manifest_text(std::string_view id, std::string_view module = "m.wasm") {
    return fmt::format(
        R"({{"schema_version":1,"id":"{}","name":"Name {}","version":"1.0","module":"{}",)"
        R"("commands":[{{"id":"run","label":"Run","export":"run","scope":"document","capabilities":["read-editor-context","compare-documents-v1"]}}]}})",
        id, id, module);
}

// A plugin folder with a manifest and a small module.
void add_plugin(const std::filesystem::path& root, std::string_view folder, std::string_view id) {
    // Folder name and id are separate arguments because the scan sorts by folder while duplicates
    // and replacement go by id.
    const auto dir = root / folder;
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the manifest is flushed before a
    // scan reads it.
    std::ofstream(dir / "plugin.json") << manifest_text(id);
    std::ofstream(dir / "m.wasm") << "\0asm";
}

std::vector<std::string> ids_of(const PluginDiscovery& discovery) {
    std::vector<std::string> ids;
    for (const auto& plugin : discovery.plugins) ids.push_back(plugin.manifest.id);
    return ids;
}

std::vector<std::string> messages_of(const PluginDiscovery& discovery) {
    std::vector<std::string> messages;
    for (const auto& error : discovery.errors) messages.push_back(error.message);
    return messages;
}

std::vector<nlohmann::json> log_entries(const std::filesystem::path& path) {
    std::vector<nlohmann::json> entries;
    std::ifstream in(path);
    // A line that is not valid JSON makes parse throw and fails the test. A log file that does not
    // exist gives an empty list, which the size assertions of the callers then catch.
    for (std::string line; std::getline(in, line);) entries.push_back(nlohmann::json::parse(line));
    return entries;
}

TEST(PluginDiscovery, MissingFoldersGiveAnEmptyRegistry) {
    ScratchDir dir;
    // A folder that does not exist counts as holding no plugins and adds no error.
    // ListingFailureAndLocationLabels covers the other case, a path that exists but is no folder.
    const auto discovery = discover_plugins_in(dir / "none", dir / "missing");
    EXPECT_TRUE(discovery.plugins.empty());
    EXPECT_TRUE(discovery.errors.empty());
    const std::optional<PluginLog> log(PluginLog(dir / "logs/plugins.jsonl"));
    // The empty third argument is the list of disabled ids. With no plugins and no errors the
    // summary is the one entry written, at level info.
    log_plugin_discovery_results(log, discovery, {}, "startup");
    const auto entries = log_entries(dir / "logs/plugins.jsonl");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["event"], "discovery_finished");
    EXPECT_EQ(entries[0]["level"], "info");
    EXPECT_EQ(entries[0]["message"], "reason=startup; plugins=0; issues=0");
    EXPECT_EQ(reload_plugins_status_text(discovery), "Reloaded 0 plugins; 0 issues");
}

TEST(PluginDiscovery, RefusedCandidatesAndTheirTexts) {
    ScratchDir dir;
    const auto user = dir / "user";
    std::filesystem::create_directories(user / "empty");
    // A plain file beside the plugin folders is passed over without an error, so it has no line in
    // the expected messages below.
    dir.write("user/stray.txt", "not a plugin");
    add_plugin(user, "exact", "exact");
    {  // exactly the limit, padded with white space after the object
        std::string text = manifest_text("exact");
        // JSON allows white space after the top value, so the padded text is still a valid
        // manifest at exactly 65536 bytes.
        text.resize(plugin_manifest_byte_limit, ' ');
        std::ofstream(user / "exact/plugin.json") << text;
    }
    add_plugin(user, "over", "over");
    {
        std::string text = manifest_text("over");
        // At 65537 bytes the text would still parse, so the size check alone can refuse it.
        text.resize(plugin_manifest_byte_limit + 1, ' ');
        std::ofstream(user / "over/plugin.json") << text;
    }
    add_plugin(user, "bom", "bom");
    // The three bytes in front are the UTF-8 byte order mark. They are valid UTF-8, so the text
    // gets past the encoding check and is refused by the JSON parser at its first character.
    dir.write("user/bom/plugin.json", "\xEF\xBB\xBF" + manifest_text("bom"));
    add_plugin(user, "bigmodule", "bigmodule");
    // Growing the file with resize_file reaches 4194305 bytes without writing that much data from
    // the test.
    std::filesystem::resize_file(user / "bigmodule/m.wasm", plugin_module_byte_limit + 1);
    add_plugin(user, "fullmodule", "fullmodule");
    // Exactly 4194304 bytes is accepted. The padded file is no runnable module, yet the plugin is
    // listed, so discovery looks at the size and does not compile the contents.
    std::filesystem::resize_file(user / "fullmodule/m.wasm", plugin_module_byte_limit);
    add_plugin(user, "nomodule", "nomodule");
    // The manifest stays valid here. The missing module is found during discovery, not left for
    // the first run.
    std::filesystem::remove(user / "nomodule/m.wasm");
    add_plugin(user, "fifo", "fifo");
    std::filesystem::remove(user / "fifo/plugin.json");
    // Opening a FIFO for reading normally waits for a writer, so a scan that opened it before
    // checking the file type would hang here instead of failing. The manifest is removed first
    // because mkfifo refuses a path that exists.
    ASSERT_EQ(::mkfifo((user / "fifo/plugin.json").c_str(), 0600), 0);
    add_plugin(user, "invalid", "Invalid");
    add_plugin(user, "latin1", "latin1");
    // The byte E9 starts a three-byte UTF-8 sequence, but a quote follows it. The expected message
    // shows that the encoding is checked before the JSON is parsed.
    dir.write("user/latin1/plugin.json", "{\"x\":\"\xE9\"}");

    const auto discovery = discover_plugins_in(std::nullopt, user);
    EXPECT_EQ(ids_of(discovery), (std::vector<std::string>{"exact", "fullmodule"}));
    // Errors follow the folder names in sorted order: bigmodule, bom, empty, fifo, invalid,
    // latin1, nomodule, over. Only the start of each message is compared, as some go on with
    // further detail.
    const std::vector<std::string> expected_starts = {
        "plugin module is larger than 4194304 bytes",
        "plugin manifest contains invalid JSON: expected value",
        "could not read plugin file: No such file or directory",  // empty folder
        "could not read plugin file: not a regular file",         // the FIFO, without blocking
        "invalid plugin manifest: plugin id must start with a lowercase letter",
        "could not read plugin file: stream did not contain valid UTF-8",
        "could not read plugin file: No such file or directory",  // missing module
        "invalid plugin manifest: manifest is larger than 65536 bytes",
    };
    const auto messages = messages_of(discovery);
    // This must stop the test on a mismatch, because the loop indexes expected_starts by the
    // position in messages.
    ASSERT_EQ(messages.size(), expected_starts.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_TRUE(messages[i].starts_with(expected_starts[i])) << i << ": " << messages[i];
    // The error names the manifest even though the module is what was refused, so the path
    // identifies the plugin.
    EXPECT_EQ(discovery.errors[0].path, user / "bigmodule/plugin.json");
}

TEST(PluginDiscovery, OrderDuplicatesAndUserReplacement) {
    ScratchDir dir;
    const auto bundled = dir / "bundled";
    const auto user = dir / "user";
    // The capital letters matter. By bytes, Gamma and Zeta would come before alpha; ignoring case,
    // the order is alpha, beta, Gamma, Zeta, which puts zeta last of the bundled ids.
    add_plugin(bundled, "Zeta", "zeta");
    add_plugin(bundled, "alpha", "alpha");
    add_plugin(bundled, "beta", "same");
    add_plugin(bundled, "Gamma", "same");  // sorts after beta case-insensitively: refused
    add_plugin(user, "mine", "mine");
    add_plugin(user, "override", "alpha");
    add_plugin(user, "broken-zeta", "zeta");
    // A user plugin has to load before it can replace anything. This one fails to parse, so the
    // bundled zeta keeps its slot at index 2 and the failure is listed as an error.
    dir.write("user/broken-zeta/plugin.json", "{");

    const auto discovery = discover_plugins_in(bundled, user);
    // The user folder is read as broken-zeta, mine, override. The override takes over alpha's slot
    // at index 0 instead of moving to the end, while mine is a new id and is appended.
    EXPECT_EQ(ids_of(discovery), (std::vector<std::string>{"alpha", "same", "zeta", "mine"}));
    EXPECT_EQ(discovery.plugins[0].manifest_path, user / "override/plugin.json");
    EXPECT_EQ(discovery.plugins[0].module_path, user / "override/m.wasm");
    EXPECT_EQ(discovery.plugins[2].manifest_path, bundled / "Zeta/plugin.json");
    ASSERT_EQ(discovery.errors.size(), 2u);
    EXPECT_EQ(discovery.errors[0].message, "duplicate plugin id: same");
    EXPECT_EQ(discovery.errors[0].path, bundled / "Gamma/plugin.json");
    EXPECT_TRUE(discovery.errors[1].message.starts_with("plugin manifest contains invalid JSON: "));
    // The text counts both issues but spells out just the first, with its location label.
    EXPECT_EQ(reload_plugins_status_text(discovery),
              "Reloaded 4 plugins; 2 issues — bundled:Gamma: duplicate plugin id: same");

    // The same id twice inside the user folder: the second is refused and the first stays.
    add_plugin(user, "second-mine", "mine");
    // Replacement works across the two folders, not within one. The folder mine sorts before
    // second-mine, so it holds the id when the second one arrives.
    const auto again = discover_plugins_in(bundled, user);
    EXPECT_EQ(messages_of(again).back(), "duplicate plugin id: mine");
    EXPECT_EQ(again.plugins[3].manifest_path, user / "mine/plugin.json");
}

TEST(PluginDiscovery, CandidateAndRegistryLimits) {
    ScratchDir dir;
    const auto bundled = dir / "bundled";
    // Padding to three digits makes name order equal number order; without it p10 would sort
    // before p2 and the last id below would differ.
    for (int i = 0; i < 130; ++i) add_plugin(bundled, fmt::format("p{:03}", i), fmt::format("p{:03}", i));
    const auto capped = discover_plugins_in(bundled, dir / "none");
    EXPECT_EQ(capped.plugins.size(), 128u);
    EXPECT_EQ(capped.plugins.back().manifest.id, "p127");
    // The cap on candidates in one folder drops p128 and p129 without an error, unlike the
    // registry limit below, which reports each plugin it turns away.
    EXPECT_TRUE(capped.errors.empty());

    ScratchDir second;
    for (int i = 0; i < 100; ++i) add_plugin(second / "b", fmt::format("b{:03}", i), fmt::format("b{:03}", i));
    add_plugin(second / "u", "override", "b000");  // replacing never counts against the limit
    for (int i = 0; i < 40; ++i) add_plugin(second / "u", fmt::format("u{:03}", i), fmt::format("u{:03}", i));
    const auto limited = discover_plugins_in(second / "b", second / "u");
    EXPECT_EQ(limited.plugins.size(), 128u);
    EXPECT_EQ(limited.plugins.front().manifest_path, second / "u/override/plugin.json");
    // The 100 bundled plugins leave room for 28 new ones, u000 to u027. The other 12, u028 to
    // u039, are each refused. The override sorts before them and reuses the slot of b000, so the
    // total still ends at 128.
    ASSERT_EQ(limited.errors.size(), 12u);
    EXPECT_EQ(limited.errors.front().message, "plugin limit of 128 reached");
    EXPECT_EQ(limited.errors.front().path, second / "u/u028/plugin.json");
}

TEST(PluginDiscovery, ListingFailureAndLocationLabels) {
    ScratchDir dir;
    dir.write("not-a-folder", "x");
    const auto discovery = discover_plugins_in(std::nullopt, dir / "not-a-folder");
    ASSERT_EQ(discovery.errors.size(), 1u);
    // When the listing itself fails there is no manifest to name, so the error carries the
    // folder's own path.
    EXPECT_EQ(discovery.errors[0].path, dir / "not-a-folder");
    EXPECT_EQ(discovery.errors[0].message, "Not a directory");

    const std::filesystem::path user = "/home/u/plugins";
    // The label joins the origin, user when the path lies under the user folder and bundled
    // otherwise, with the name of the folder holding plugin.json.
    EXPECT_EQ(plugin_location_label(user, "/home/u/plugins/notes/plugin.json"), "user:notes");
    EXPECT_EQ(plugin_location_label("/home/u/plugins/", "/home/u/plugins/notes/plugin.json"), "user:notes");
    EXPECT_EQ(plugin_location_label(user, "/opt/q/plugins/plugin.json"), "bundled:plugins");
    // The prefix is matched by whole path components, so plugins-old is not taken for plugins.
    EXPECT_EQ(plugin_location_label(user, "/home/u/plugins-old/a/plugin.json"), "bundled:a");
    // This is the shape of a listing error: the path is the folder itself, and its own name is
    // used, not that of its parent u.
    EXPECT_EQ(plugin_location_label(user, "/home/u/plugins"), "user:plugins");
    EXPECT_EQ(plugin_location_label(user, "/"), "bundled:plugin root");
    // An empty user folder has no components, so a plain prefix comparison would match every path.
    // It must count as no match.
    EXPECT_EQ(plugin_location_label("", "x/plugin.json"), "bundled:x");
}

TEST(PluginDiscovery, ResultEntriesInTheLog) {
    ScratchDir dir;
    add_plugin(dir / "user", "a", "a");
    add_plugin(dir / "user", "b", "b");
    std::filesystem::create_directories(dir / "user/c");
    const auto discovery = discover_plugins_in(std::nullopt, dir / "user");
    const std::optional<PluginLog> log(PluginLog(dir / "plugins.jsonl"));
    log_plugin_discovery_started(log, "reload");
    // The disabled id b is still logged and counted as a plugin; the list changes only the enabled
    // flag at the end of its message.
    log_plugin_discovery_results(log, discovery, {"b"}, "reload");
    const auto entries = log_entries(dir / "plugins.jsonl");
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0]["event"], "discovery_started");
    EXPECT_EQ(entries[0]["message"], "reason=reload");
    EXPECT_EQ(entries[1]["event"], "plugin_loaded");
    EXPECT_EQ(entries[1]["plugin_id"], "a");
    EXPECT_EQ(entries[1]["plugin_name"], "Name a");
    EXPECT_EQ(entries[1]["plugin_version"], "1.0");
    // The capability descriptions do not follow the manifest, which lists read-editor-context
    // first.
    EXPECT_EQ(entries[1]["message"],
              "reason=reload; commands=1; capabilities=compares open documents, reads editor context; enabled=true");
    EXPECT_EQ(entries[2]["message"].get<std::string>().substr(0, 62),
              "reason=reload; commands=1; capabilities=compares open document");
    EXPECT_TRUE(entries[2]["message"].get<std::string>().ends_with("enabled=false"));
    EXPECT_EQ(entries[3]["event"], "plugin_load_failed");
    EXPECT_EQ(entries[3]["level"], "warning");
    // The folder c has no manifest, so no id is known and the entry identifies the candidate by
    // its source label instead.
    EXPECT_FALSE(entries[3].contains("plugin_id"));
    EXPECT_TRUE(entries[3]["message"].get<std::string>().starts_with(
        "reason=reload; source=user:c; error=could not read plugin file: "));
    // One issue is enough to raise the summary from info to warning.
    EXPECT_EQ(entries[4]["level"], "warning");
    EXPECT_EQ(entries[4]["message"], "reason=reload; plugins=2; issues=1");
    // A hand-built result checks the singular forms of both counts. No user folder is set on it,
    // so the error is labelled as bundled.
    PluginDiscovery one;
    one.plugins.resize(1);
    one.errors.push_back({"/x/y/plugin.json", "bad"});
    EXPECT_EQ(reload_plugins_status_text(one), "Reloaded 1 plugin; 1 issue — bundled:y: bad");
}

TEST(PluginDiscovery, StartUpLocationsBySettingsSource) {
    const std::filesystem::path data = "/data";
    struct Case {
        SettingsSource source;
        std::optional<std::string> log_env, dir_env, profile_env;
        std::optional<std::filesystem::path> data_folder;
        std::optional<std::filesystem::path> log, folder;
    };
    // The rows fix the precedence. The read-only fallback gives no locations at all. A custom
    // profile or launch override uses /prof and ignores the environment values. A local profile
    // tries the specific log and folder values, then the profile value, then the data folder, and
    // an empty string counts as not set. With nothing to go on, both results are empty.
    const std::vector<Case> cases = {
        {SettingsSource::read_only_fallback, "/l", "/d", "/p", data, std::nullopt, std::nullopt},
        {SettingsSource::custom_profile, "/l", "/d", "/p", data, "/prof/logs/plugins.jsonl", "/prof/plugins"},
        {SettingsSource::launch_override, "/l", "/d", "/p", data, "/prof/logs/plugins.jsonl", "/prof/plugins"},
        {SettingsSource::local_profile, "/l", "/d", "/p", data, "/l", "/d"},
        {SettingsSource::local_profile, "", "", "/p", data, "/p/logs/plugins.jsonl", "/p/plugins"},
        {SettingsSource::local_profile, "", std::nullopt, "", data, "/data/logs/plugins.jsonl", "/data/plugins"},
        {SettingsSource::local_profile, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        PluginStartInputs inputs{c.source, "/prof", c.log_env, c.dir_env, c.profile_env, c.data_folder};
        const auto locations = plugin_start_locations(inputs);
        EXPECT_EQ(locations.log_path, c.log) << static_cast<int>(c.source);
        EXPECT_EQ(locations.user_plugin_folder, c.folder) << static_cast<int>(c.source);
    }
}

TEST(PluginDiscovery, StartUpSkipsOrRunsDiscovery) {
    ScratchDir dir;
    // With a custom profile the log and the plugins folder both lie under the scratch folder, as
    // the table in the previous test shows.
    PluginStartInputs inputs{SettingsSource::custom_profile, dir.path(), {}, {}, {}, {}};
    const auto skipped = start_plugins(inputs, PluginLaunch::skip, {});
    // Skipping discovery still opens the log, so the file records why no plugins were loaded.
    ASSERT_TRUE(skipped.log);
    auto entries = log_entries(dir / "logs/plugins.jsonl");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["event"], "discovery_skipped");
    EXPECT_EQ(entries[0]["message"], "reason=startup; plugins disabled by command line");

    add_plugin(dir / "plugins", "a", "a");
    const auto started = start_plugins(inputs, PluginLaunch::load, {});
    EXPECT_EQ(started.discovery.user_plugin_folder, dir / "plugins");
    EXPECT_EQ(ids_of(started.discovery), std::vector<std::string>{"a"});
    entries = log_entries(dir / "logs/plugins.jsonl");
    // The log is appended to, so the skip entry stays at index 0 and the three entries of this
    // start follow it.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1]["event"], "discovery_started");
    EXPECT_EQ(entries[2]["event"], "plugin_loaded");
    EXPECT_EQ(entries[3]["event"], "discovery_finished");

    // The plugin and the log file are still on disk at this point. The fallback must neither load
    // the one nor add to the other, which is why the count stays at 4.
    inputs.settings_source = SettingsSource::read_only_fallback;
    const auto fallback = start_plugins(inputs, PluginLaunch::load, {});
    EXPECT_FALSE(fallback.log);
    EXPECT_TRUE(fallback.discovery.plugins.empty());
    EXPECT_EQ(log_entries(dir / "logs/plugins.jsonl").size(), 4u);
}

}  // namespace
}  // namespace quillmark
