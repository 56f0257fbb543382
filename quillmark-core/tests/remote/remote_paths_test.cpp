// Site profiles, remote paths, the error texts and the text form of remote files, without a server.
#include <gtest/gtest.h>

#include "inspect_run.hpp"
#include "quillmark/preferences/sftp_profile.hpp"
#include "quillmark/remote/sftp_transfer.hpp"
#include "quillmark/settings/settings_json.hpp"

namespace quillmark {
namespace {

using E = RemoteFileError;

// Baseline that passes the check. Each case below spoils a copy of it, so an error can only come
// from the fields that the case changed.
SftpProfile valid_profile() {
    return SftpProfile{"Site", "example.org", 22, "me", "/", std::nullopt, SftpAgentLogin{}};
}

TEST(SftpProfileCheck, ReportsTheFirstFailingTestInOrder) {
    // Three bytes of UTF-8 for one letter. Repeated 27 times it makes 81 bytes, one over the limit
    // of 80, which shows that the name is measured in bytes and not in letters.
    const std::string three_byte_letter = "\xE2\x82\xAC";
    std::string twenty_seven;
    for (int i = 0; i < 27; ++i) twenty_seven += three_byte_letter;
    struct Case {
        const char* what;
        std::function<void(SftpProfile&)> change;
        const char* message;  // nullptr: valid
    };
    // The cases with two faults fix the order of the tests: name first, then host, port and
    // username together, then root. Spaces count towards the length, as 2 + 79 = 81 is refused,
    // yet a name of nothing but spaces is refused as well. The root with a NUL passes its length
    // of 4 explicitly, because a plain literal would end at the NUL and leave the valid root "/a".
    const std::vector<Case> cases = {
        {"valid", [](SftpProfile&) {}, nullptr},
        {"80-byte name", [](SftpProfile& p) { p.name = std::string(80, 'n'); }, nullptr},
        {"81-byte name", [](SftpProfile& p) { p.name = std::string(81, 'n'); }, "name must be 1-80 characters"},
        {"27 three-byte letters", [&](SftpProfile& p) { p.name = twenty_seven; }, "name must be 1-80 characters"},
        {"spaces only", [](SftpProfile& p) { p.name = "   "; }, "name must be 1-80 characters"},
        {"leading spaces counted", [](SftpProfile& p) { p.name = "  " + std::string(79, 'n'); },
         "name must be 1-80 characters"},
        {"name before host", [](SftpProfile& p) { p.name = "", p.host = ""; }, "name must be 1-80 characters"},
        {"blank host", [](SftpProfile& p) { p.host = " \t"; }, "host, port, and username are required"},
        {"blank user", [](SftpProfile& p) { p.username = ""; }, "host, port, and username are required"},
        {"port 0", [](SftpProfile& p) { p.port = 0; }, "host, port, and username are required"},
        {"port before root", [](SftpProfile& p) { p.port = 0, p.root = ""; }, "host, port, and username are required"},
        {"empty root", [](SftpProfile& p) { p.root = ""; }, "root must be an absolute remote path"},
        {"relative root", [](SftpProfile& p) { p.root = "home"; }, "root must be an absolute remote path"},
        {"root with NUL", [](SftpProfile& p) { p.root = std::string("/a\0b", 4); },
         "root must be an absolute remote path"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        SftpProfile profile = valid_profile();
        c.change(profile);
        const auto error = check_sftp_profile(profile);
        if (c.message == nullptr) {
            EXPECT_FALSE(error) << c.what;
            EXPECT_TRUE(sftp_profile_is_valid(profile)) << c.what;
        } else {
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(error) << c.what;
            EXPECT_EQ(*error, (E{E::InvalidProfile{c.message}})) << c.what;
            EXPECT_FALSE(sftp_profile_is_valid(profile)) << c.what;
        }
    }
}

TEST(RemotePath, AcceptsOnlyNormalisedRelativeNames) {
    struct Case {
        std::string root;
        std::string name;
        const char* full;  // nullptr: refused
    };
    // Backslashes turn into slashes in the root and in the name, so "/srv\\www" with "a" gives
    // "/srv/www/a". Names are refused rather than repaired: an empty name, a leading or trailing
    // slash, a doubled slash and the segments "." and ".." all give an error, even where "a/../b"
    // would stay below the root.
    const std::vector<Case> cases = {
        {"/", "notes/today.txt", "/notes/today.txt"},
        {"/srv/www", "index.html", "/srv/www/index.html"},
        {"/srv/www", "notes\\today.txt", "/srv/www/notes/today.txt"},
        {"/srv\\www", "a", "/srv/www/a"},
        {"/", "", nullptr},
        {"/", "/etc/hosts", nullptr},
        {"/", "a//b", nullptr},
        {"/", "notes//today.txt", nullptr},
        {"/", "a/", nullptr},
        {"/", "./a", nullptr},
        {"/", "a/../b", nullptr},
        {"/", "..", nullptr},
        // Backslashes reach the server as slashes, so they are slashes to the rule as well.
        {"/", "..\\..\\x", nullptr},
        {"/", "a\\..\\b", nullptr},
        {"/", "\\etc\\hosts", nullptr},
        {"/", "a\\", nullptr},
    };
    for (const Case& c : cases) {
        const auto full = join_remote_path(c.root, c.name);
        if (c.full == nullptr) {
            // The error may be read only once the result is known to hold one, so a wrongly
            // accepted name has to end the test here.
            ASSERT_FALSE(full) << c.name;
            EXPECT_EQ(sftp_error_text(full.error()),
                      "invalid SFTP profile: remote path must be normalized and relative")
                << c.name;
        } else {
            ASSERT_TRUE(full) << c.name;
            EXPECT_EQ(*full, c.full) << c.name;
        }
    }
}

// All trailing slashes go, however many there are, but a root made only of slashes keeps one, so
// the result is never empty.
TEST(RemotePath, RootIsNormalisedAsAConnectionDoes) {
    EXPECT_EQ(normalize_sftp_root("/srv/www/"), "/srv/www");
    EXPECT_EQ(normalize_sftp_root("/srv/www//"), "/srv/www");
    EXPECT_EQ(normalize_sftp_root("///"), "/");
    EXPECT_EQ(normalize_sftp_root("/"), "/");
}

TEST(RemoteFileErrorText, EveryVariantHasItsText) {
    // Variants with data put it into the text in the order of their fields: for a changed host key
    // the expected fingerprint comes first, then the received one.
    const std::vector<std::pair<E, std::string>> cases = {
        {E{E::InvalidProfile{"name must be 1-80 characters"}}, "invalid SFTP profile: name must be 1-80 characters"},
        {E{E::UntrustedHostKey{"ab12"}}, "server host key is not trusted; confirm SHA-256 fingerprint ab12"},
        {E{E::HostKeyChanged{"aa", "bb"}}, "server host key changed (expected aa, received bb)"},
        {E{E::CredentialsRequired{}}, "credentials are required for this authentication method"},
        {E{E::RemoteFileChanged{}}, "remote file changed since it was opened"},
        {E{E::RemoteFileTooLarge{}}, "remote file exceeds the 32 MiB safety limit"},
        {E{E::RemoteFileNotUtf8{}}, "remote file is not valid UTF-8"},
        {E{E::Transport{"[Session(-18)] Authentication failed"}},
         "SFTP transport error: [Session(-18)] Authentication failed"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(sftp_error_text(error), text);
}

TEST(RemoteText, DecodesStrictlyAndEncodesBackByteForByte) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        LineEnding line_ending;
        std::string text;
    };
    // Decoding removes the byte order mark and turns each line ending into "\n", while the
    // encoding and line ending are returned beside the text so that encoding can restore them.
    // Input without a line break reports lf. A lone byte order mark gives empty text but still
    // utf8_bom, otherwise its three bytes would be lost when written back.
    const std::vector<Case> cases = {
        {"one\ntwo\n", TextEncoding::utf8, LineEnding::lf, "one\ntwo\n"},
        {"\xEF\xBB\xBFone\r\ntwo\r\n", TextEncoding::utf8_bom, LineEnding::cr_lf, "one\ntwo\n"},
        {"caf\xC3\xA9\rx", TextEncoding::utf8, LineEnding::cr, "caf\xC3\xA9\nx"},
        {"", TextEncoding::utf8, LineEnding::lf, ""},
        {"\xEF\xBB\xBF", TextEncoding::utf8_bom, LineEnding::lf, ""},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_remote_text(c.bytes);
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(*decoded, (RemoteText{c.text, c.encoding, c.line_ending}));
        // Encodes from the decoded parts, not from the expected ones, so this is a true round trip
        // back to the input bytes.
        EXPECT_EQ(encode_remote_text(decoded->text, decoded->encoding, decoded->line_ending), c.bytes);
    }
    // Latin-1 bytes are not guessed at: a remote file is UTF-8 or it is refused.
    for (const std::string bytes : {"caf\xE9", "\xEF\xBB\xBF\xFF", "\xC3"}) {
        // The three inputs fail in different ways: E9 starts a sequence that never continues, FF
        // cannot occur in UTF-8 even after a valid byte order mark, and C3 lacks its second byte.
        const auto decoded = decode_remote_text(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(decoded.error().is<E::RemoteFileNotUtf8>());
    }
    // A document shown in another encoding is still written as UTF-8.
    EXPECT_EQ(encode_remote_text("\xC3\xA9\n", TextEncoding::utf16_le, LineEnding::cr_lf), "\xC3\xA9\r\n");
}

TEST(SecretTextTest, MovesWithoutLeavingACopyAndClearsToEmpty) {
    SecretText secret("hunter2");
    EXPECT_EQ(secret.view(), "hunter2");
    EXPECT_STREQ(secret.c_str(), "hunter2");
    SecretText moved(std::move(secret));
    EXPECT_TRUE(secret.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(moved.view(), "hunter2");
    // A copy has to be asked for by name with clone. It owns its own text, so clearing the source
    // afterwards leaves it intact.
    SecretText copy = moved.clone();
    moved.clear();
    EXPECT_TRUE(moved.empty());
    // After clear the pointer must still lead to a terminated empty string, so callers of c_str
    // need no special case.
    EXPECT_STREQ(moved.c_str(), "");
    EXPECT_EQ(copy.view(), "hunter2");
    EXPECT_TRUE(SecretText("").empty());
}

TEST(InspectSftp, PathAndProfileAnswerAsCompactJson) {
    testing::ScratchDir dir;
    // Starts the inspect program as a separate process, so these cases cover its argument
    // handling, output and exit status on top of the functions tested above.
    const auto run = [&](std::vector<std::string> arguments) {
        return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // Writes the JSON to the scratch directory and returns the file's path as the argument. This
    // happens while the table is being built, so every file exists before the first run.
    const auto profile = [&](std::string name, std::string json) { return dir.write(name, json).string(); };
    // The root "/srv/www/" loses its trailing slash before the join, so the path has no doubled
    // slash. The profile cases show that authentication is either a plain word or an object
    // holding a key path, and that host_key_sha256 may be null or absent.
    const std::vector<Case> cases = {
        {{"sftp", "path", "/srv/www/", "index.html"}, R"({"path":"/srv/www/index.html"})"},
        {{"sftp", "path", "/", "notes\\today.txt"}, R"({"path":"/notes/today.txt"})"},
        {{"sftp", "path", "/", "..\\..\\x"},
         R"({"error":"invalid SFTP profile: remote path must be normalized and relative"})"},
        {{"sftp", "profile",
          profile("ok.json",
                  R"({"name":"S","host":"h","port":22,"username":"u","root":"/","authentication":"agent"})")},
         R"({"ok":true})"},
        {{"sftp", "profile",
          profile("null.json", R"({"name":"S","host":"h","port":22,"username":"u","root":"/",)"
                               R"("host_key_sha256":null,"authentication":{"private_key":{"path":"/k"}}})")},
         R"({"ok":true})"},
        {{"sftp", "profile",
          profile("port.json",
                  R"({"name":"S","host":"h","port":0,"username":"u","root":"/","authentication":"password"})")},
         R"({"error":"invalid SFTP profile: host, port, and username are required"})"},
        {{"sftp", "profile",
          profile("name.json", R"({"name":")" + std::string(81, 'n') +
                                   R"(","host":"h","port":1,"username":"u","root":"/","authentication":"agent"})")},
         R"({"error":"invalid SFTP profile: name must be 1-80 characters"})"},
        {{"sftp", "profile",
          profile("root.json",
                  R"({"name":"S","host":"h","port":1,"username":"u","root":"srv","authentication":"agent"})")},
         R"({"error":"invalid SFTP profile: root must be an absolute remote path"})"},
    };
    for (const Case& c : cases) {
        const auto output = run(c.arguments);
        EXPECT_EQ(output.out, c.out + "\n") << c.arguments.back();
        // The expected status follows from the expected output: 1 when it starts with an error
        // object, otherwise 0. A refusal is still printed to standard output as JSON.
        EXPECT_EQ(output.status, c.out.starts_with("{\"error\"") ? 1 : 0) << c.arguments.back();
    }
    // The settings file's form, written back: a missing fingerprint is written as null.
    const auto read = sftp_profile_from_json(
        R"({"name":"S","host":"h","port":22,"username":"u","root":"/","authentication":{"private_key":{"path":"/k"}}})");
    // Guards the dereference below. The input has no host_key_sha256, so the comparison covers
    // both the added null and the order in which the fields are written.
    ASSERT_TRUE(read);
    EXPECT_EQ(sftp_profile_to_json(*read).value(),
              R"({"name":"S","host":"h","port":22,"username":"u","root":"/","host_key_sha256":null,)"
              R"("authentication":{"private_key":{"path":"/k"}}})");
    // "key" is not one of the accepted words for authentication, so parsing itself fails instead
    // of falling back to another login method.
    EXPECT_FALSE(sftp_profile_from_json(
        R"({"name":"S","host":"h","port":22,"username":"u","root":"/","authentication":"key"})"));
}

}  // namespace
}  // namespace quillmark
