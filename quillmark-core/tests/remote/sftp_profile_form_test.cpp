// The site-profile form: its checks in order, filling it from a profile and storing profiles.
#include <gtest/gtest.h>

#include "quillmark/remote/sftp_profile_form.hpp"

namespace quillmark {
namespace {

// Each string set here has a space on both sides, so a test that reads the form also checks
// trimming. The login method and key path keep their defaults, and a test changes just the fields
// it is about.
SftpProfileForm filled() {
    SftpProfileForm form;
    form.profile_name = " Site ";
    form.host = " example.org ";
    form.port = " 2222 ";
    form.username = " ada ";
    form.root = " /srv/www ";
    form.host_key = " ab12 ";
    return form;
}

TEST(SftpProfileForm, ChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(SftpProfileForm&)> change;
        std::string message;
    };
    const std::string port = std::string(sftp_port_message);
    const Case cases[] = {
        {"letters", [](SftpProfileForm& f) { f.port = "abc"; }, port},
        {"too large", [](SftpProfileForm& f) { f.port = "70000"; }, port},
        {"negative", [](SftpProfileForm& f) { f.port = "-1"; }, port},
        {"empty", [](SftpProfileForm& f) { f.port = " "; }, port},
        {"plus sign only", [](SftpProfileForm& f) { f.port = "+"; }, port},
        // Zero parses and is refused by the profile check.
        {"zero", [](SftpProfileForm& f) { f.port = "0"; },
         "invalid SFTP profile: host, port, and username are required"},
        // The key path comes before every profile check.
        {"key path first",
         [](SftpProfileForm& f) {
             // The cleared name would fail a profile check with a message of its own. Two checks
             // could therefore refuse this form, and the message returned tells which one ran
             // first.
             f.authentication = SftpPrivateKeyLogin{};
             f.key_path = "  ";
             f.profile_name.clear();
         },
         std::string(sftp_key_path_message)},
        {"no name", [](SftpProfileForm& f) { f.profile_name = "  "; },
         "invalid SFTP profile: name must be 1-80 characters"},
        {"relative root", [](SftpProfileForm& f) { f.root = "srv"; },
         "invalid SFTP profile: root must be an absolute remote path"},
    };
    // Each case breaks a fresh copy of the form, so no earlier change can cause a later refusal.
    for (const Case& c : cases) {
        SftpProfileForm form = filled();
        c.change(form);
        const auto read = read_sftp_profile_form(form);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error(), c.message) << c.name;
    }
}

TEST(SftpProfileForm, ReadsTrimmedValuesAndRoundTripsThroughLoad) {
    SftpProfileForm form = filled();
    // A leading plus is accepted when digits follow, so "+2222" reads as 2222, while the lone "+"
    // in the test above is refused.
    form.port = "+2222";
    form.authentication = SftpPrivateKeyLogin{};
    form.key_path = " /home/ada/.ssh/id ";
    const auto profile = read_sftp_profile_form(form);
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(*profile, (SftpProfile{"Site", "example.org", 2222, "ada", "/srv/www", "ab12",
                                     SftpPrivateKeyLogin{"/home/ada/.ssh/id"}}));

    SftpProfileForm loaded;
    // Set before loading, because the load must leave this field alone: it belongs to the file to
    // open, not to the profile.
    loaded.file_under_root = "notes/today.txt";
    load_sftp_profile_into_form(loaded, &*profile);
    EXPECT_EQ(loaded.port, "2222");
    EXPECT_EQ(loaded.key_path, "/home/ada/.ssh/id");
    EXPECT_EQ(loaded.file_under_root, "notes/today.txt");
    // Loading writes the port back as plain "2222", without the plus sign, and a second read must
    // still give an equal profile.
    EXPECT_EQ(read_sftp_profile_form(loaded), profile);

    // An empty fingerprint means none; no profile keeps the typed port and root unless empty.
    loaded.host_key = "  ";
    EXPECT_EQ(read_sftp_profile_form(loaded)->host_key_sha256, std::nullopt);
    loaded.port.clear();
    loaded.root = "/x";
    load_sftp_profile_into_form(loaded, nullptr);
    EXPECT_EQ(loaded.port, "22");
    EXPECT_EQ(loaded.root, "/x");
}

TEST(SftpProfileForm, RemoteFileFieldFollowsThePathRule) {
    EXPECT_EQ(read_remote_file_field(" notes/today.txt "), "notes/today.txt");
    // In order: an absolute path, a parent step, an empty component, a trailing slash, a dot
    // component, parent steps written with backslashes, and two fields that are empty once
    // trimmed.
    for (const char* refused : {"/etc/hosts", "a/../b", "a//b", "a/", "./a", "..\\..\\x", "", "  "}) {
        EXPECT_EQ(read_remote_file_field(refused), std::nullopt) << refused;
    }
}

// The result is the index stored at, or a message when the store is refused. The steps share one
// vector and build on each other, so their order matters.
TEST(SftpProfileForm, StoresOverTheSelectionThenTheSameNameElseAppends) {
    // Name and host are the only values that differ between profiles; the host tells which version
    // an entry holds.
    const auto named = [](std::string name, std::string host) {
        return SftpProfile{std::move(name), std::move(host), 22, "u", "/", std::nullopt, SftpAgentLogin{}};
    };
    std::vector<SftpProfile> profiles{named("a", "1"), named("b", "2")};
    EXPECT_EQ(store_sftp_profile(profiles, 0, named("a", "3")), 0u);
    EXPECT_EQ(profiles[0].host, "3");
    // The selection renamed: stored over, under its new name.
    EXPECT_EQ(store_sftp_profile(profiles, 0, named("c", "4")), 0u);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "c");
    EXPECT_EQ(profiles[0].host, "4");
    // Renamed to another profile's name: refused, and both stay as they were.
    const auto refused = store_sftp_profile(profiles, 0, named("b", "5"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Another profile is already named 'b'; choose another name");
    EXPECT_EQ(profiles[0].name, "c");
    EXPECT_EQ(profiles[0].host, "4");
    EXPECT_EQ(profiles[1].name, "b");
    EXPECT_EQ(profiles[1].host, "2");
    // A selection past the end counts as none; the same name is replaced, byte for byte.
    EXPECT_EQ(store_sftp_profile(profiles, 7, named("b", "6")), 1u);
    EXPECT_EQ(profiles[1].host, "6");
    // "B" does not match "b", so nothing is replaced and the profile goes to the end, at index 2.
    EXPECT_EQ(store_sftp_profile(profiles, std::nullopt, named("B", "7")), 2u);
    EXPECT_EQ(profiles.size(), 3u);
}

}  // namespace
}  // namespace quillmark
