// The update audit log: member order, cleaning and cutting, masking of credential prefixes only,
// the roll-over at 1 MiB, and silence when there is nowhere to write.
#include "quillmark/updates/update_audit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "environment_override.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;

const auto noon = std::chrono::system_clock::time_point(std::chrono::seconds(1'766'059'200));  // 2025-12-18T12:00:00Z

// The members come out in alphabetical order, and a version that is absent is written as `null`,
// not left out.
TEST(UpdateAudit, LinesHaveTheirMembersInOrder) {
    EXPECT_EQ(update_audit_line("check_started", "started", std::nullopt, "User policy: Notify only", noon),
              R"({"event":"check_started","message":"User policy: Notify only","outcome":"started","schema":1,)"
              R"("timestamp":"2025-12-18T12:00:00Z","version":null})");
    // `\xC2\x85` is one control character in UTF-8, and both of its bytes must go. The version is
    // cut from 70 characters to 64.
    const std::string line = update_audit_line("ev\x01\xC2\x85nt", "ok\n", std::string(70, 'v'), "m", noon);
    EXPECT_NE(line.find(R"("event":"evnt")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("outcome":"ok")"), std::string::npos);
    EXPECT_NE(line.find("\"version\":\"" + std::string(64, 'v') + "\""), std::string::npos);
    // The limit counts characters, not bytes: of three two-byte letters, two remain, which is four
    // bytes.
    EXPECT_EQ(sanitize_audit_field("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
}

// A masked value runs up to the next whitespace, and the key before it keeps its spelling. Runs of
// whitespace shrink to one space, while the bell character stays.
TEST(UpdateAudit, MessagesMaskOnlyCredentialPrefixes) {
    const struct {
        const char* message;
        const char* written;
    } cases[] = {
        {"Authorization=Bearer-abc done", "Authorization=[REDACTED] done"},
        {"TOKEN=abc password=x API_KEY=y", "TOKEN=[REDACTED] password=[REDACTED] API_KEY=[REDACTED]"},
        {"authorization= secret", "authorization=[REDACTED] secret"},
        {"bearer abc passphrase=p", "bearer abc passphrase=p"},
        {"one\r\n  two\tthree  ", "one two three"},
        {"bell\x07kept", "bell\x07kept"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_audit_message(c.message), c.written) << c.message;
    EXPECT_EQ(mask_audit_message(std::string(3000, 'x')).size(), 2048u);
}

TEST(UpdateAudit, AppendsBesideTheSettingsAndRollsOver) {
    ScratchDir dir;
    const auto settings = dir / "profile/settings.json";
    // Neither `profile` nor `updates` exists yet; the first record creates them.
    append_update_audit_record(settings, "a", "b", std::nullopt, "first", noon);
    const auto log = dir / "profile/updates/update-audit.jsonl";
    const std::string first = read_file_bytes(log);
    EXPECT_TRUE(first.ends_with("\n"));
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);

    // One byte below 1 MiB. The size is tested before the append, so this record still goes into
    // the old log and takes it past the limit; the next append is the one that rolls over.
    std::filesystem::resize_file(log, 1'048'575);
    append_update_audit_record(settings, "a", "b", std::nullopt, "second", noon);
    EXPECT_FALSE(std::filesystem::exists(dir / "profile/updates/update-audit.jsonl.1"));
    EXPECT_GT(std::filesystem::file_size(log), 1'048'576u);
    // An earlier rolled log is replaced. Its size afterwards shows that it now holds the full log
    // and no longer these five bytes.
    dir.write("profile/updates/update-audit.jsonl.1", "older");
    append_update_audit_record(settings, "a", "b", std::nullopt, "third", noon);
    EXPECT_GT(std::filesystem::file_size(dir / "profile/updates/update-audit.jsonl.1"), 1'048'576u);
    EXPECT_NE(read_file_bytes(log).find("third"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(log), read_file_bytes(log).size());

    {
        // The spaces around the token matter: the message holds it only without them, so masking
        // works only if the value is trimmed first.
        const testing::EnvironmentOverride token("QUILLMARK_UPDATE_TOKEN", " ghp_secret123 ");
        append_update_audit_record(settings, "a", "b", std::nullopt,
                                   "failed for Bearer ghp_secret123, url?t=ghp_secret123", noon);
    }
    EXPECT_EQ(read_file_bytes(log).find("ghp_secret123"), std::string::npos);
    EXPECT_NE(read_file_bytes(log).find("failed for Bearer [REDACTED], url?t=[REDACTED]"), std::string::npos);

    // The log is the user's alone, and one that an earlier run left readable by others is narrowed.
    EXPECT_EQ(testing::mode_of(log), 0600U);
    // New folders ask for mode 0700, from which the process umask may take further bits.
    EXPECT_EQ(testing::mode_of(dir / "profile"), 0700U & ~testing::current_umask());
    EXPECT_EQ(testing::mode_of(dir / "profile/updates"), 0700U & ~testing::current_umask());
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
    append_update_audit_record(settings, "a", "b", std::nullopt, "narrowed", noon);
    EXPECT_EQ(testing::mode_of(log), 0600U);

    // With no settings path, with a path that has no parent folder, and with a file in place of
    // `updates`, the call must simply return; an exception would fail the test.
    append_update_audit_record(std::nullopt, "a", "b", std::nullopt, "nowhere", noon);
    append_update_audit_record(std::filesystem::path("settings.json"), "a", "b", std::nullopt, "no parent", noon);
    dir.write("blocked/updates", "a file where the folder should be");
    append_update_audit_record(dir / "blocked/settings.json", "a", "b", std::nullopt, "cannot", noon);
}

}  // namespace
}  // namespace quillmark
