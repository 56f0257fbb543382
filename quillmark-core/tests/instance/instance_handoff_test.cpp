// The token file, the profile number, the proofs, the limits and the records of the hand-off.
#include "quillmark/instance/instance_handoff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "inspect_run.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/clipboard/clipboard_history.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Pins down what two launches must agree on before one can pass its arguments to the other: the
// token file beside the settings file, the port derived from the settings path, the MAC over
// nonce, role and arguments, and the one-line JSON records. For the port and the MAC the expected
// values are rebuilt here from the hash primitives, so a change of format fails even if both sides
// of the program change together. Tests that touch the disk work in a ScratchDir of their own and
// share just the constant tokens. The last test compares the inspect program's output with the
// same functions called in-process.
const std::string lower_token(64, 'a');
// Also 64 characters long, but with another value than lower_token, so it doubles as the second
// key in the MAC test.
const std::string upper_token = std::string(32, 'A') + std::string(32, '7');

TEST(InstanceToken, ExistingFilesAreUsedAsWrittenOrRefused) {
    struct Case {
        const char* name;
        std::string content;
        // What both the creating and the reading function must return; nullopt means the file is
        // refused.
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"lower-case digits", lower_token, lower_token},
        {"upper-case digits are the key as written", upper_token, upper_token},
        {"a trailing line break", lower_token + "\n", std::nullopt},
        {"63 digits", std::string(63, 'a'), std::nullopt},
        {"65 digits", std::string(65, 'a'), std::nullopt},
        {"a letter past f", std::string(63, 'a') + "g", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto settings = dir / "settings.json";
        // The file is there before the first call, so even the empty one counts as existing:
        // load_or_create_instance_token must refuse it and not fill it with a new token.
        dir.write("settings.json.instance-token", c.content);
        EXPECT_EQ(load_or_create_instance_token(settings), c.token);
        EXPECT_EQ(read_instance_token(settings), c.token);
        // A file in the way is never rewritten.
        EXPECT_EQ(testing::read_file_bytes(instance_token_path(settings)), c.content);
    }
}

TEST(InstanceToken, MissingFileIsCreatedPrivateOnceAndKept) {
    ScratchDir dir;
    // Neither "profile" nor "nested" exists yet, so creating the token has to create the parent
    // folders as well.
    const auto settings = dir / "profile" / "nested" / "config.json";
    EXPECT_EQ(read_instance_token(settings), std::nullopt);
    const auto token = load_or_create_instance_token(settings);
    ASSERT_TRUE(token);
    EXPECT_TRUE(is_valid_instance_token(*token));
    // Stricter than the validity check above: a token file may hold upper-case digits, but a
    // generated token uses lower-case ones.
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto path = dir / "profile" / "nested" / "config.json.instance-token";
    EXPECT_EQ(testing::read_file_bytes(path), *token);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode, leaving the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A later launch must get the same token back; with a fresh one it could not prove itself to a
    // listener that holds the first.
    EXPECT_EQ(load_or_create_instance_token(settings), token);
    EXPECT_EQ(read_instance_token(settings), token);
}

TEST(InstanceToken, LinksAndSpecialFilesAreNeverFollowedOrWaitedOn) {
    ScratchDir dir;
    const auto settings = dir / "settings.json";
    const auto token_path = instance_token_path(settings);
    // The link's target holds a well-formed token, so the refusal below can only come from the
    // link itself.
    const auto elsewhere = dir.write("elsewhere", lower_token);
    std::filesystem::create_symlink(elsewhere, token_path);
    EXPECT_EQ(load_or_create_instance_token(settings), std::nullopt);
    std::filesystem::remove(token_path);
    // Opening a FIFO for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(token_path.c_str(), 0600), 0);
    EXPECT_EQ(load_or_create_instance_token(settings), std::nullopt);
    std::filesystem::remove(token_path);
    // A directory can be opened for reading on Linux, so a successful open alone must not be taken
    // for a usable token file.
    std::filesystem::create_directory(token_path);
    EXPECT_EQ(load_or_create_instance_token(settings), std::nullopt);
}

TEST(InstanceToken, TokenPathTakesTheSettingsName) {
    EXPECT_EQ(instance_token_path("/p/settings.json"), std::filesystem::path("/p/settings.json.instance-token"));
    EXPECT_EQ(instance_token_path("/p/other.cfg"), std::filesystem::path("/p/other.cfg.instance-token"));
    // A path without a file name falls back to settings.json; otherwise the suffix goes after the
    // whole name, extension included.
    EXPECT_EQ(instance_token_path("/p/"), std::filesystem::path("/p/settings.json.instance-token"));
}

// Writes a number as eight bytes, lowest first, the form in which the port hash takes it: le(5) is
// the byte 5 followed by seven zero bytes.
std::string le(std::uint64_t value) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

TEST(InstancePort, IsTheHashOfPrefixComponentsAndRotatedLength) {
    const std::string head = std::string("quillmark-instance-v1") + '\xff';
    // "/a/bc": components a, bc; W = rotr(1, 2), then rotr(W + 2, 2).
    const std::uint64_t w1 = std::rotr(std::uint64_t{1}, 2);
    // With component lengths 1 and 2, w1 is 2^62, and rotating 2^62 + 2 gives 2^63 + 2^60. The
    // components are hashed without separators, as "abc", so this word is what keeps /a/bc apart
    // from /ab/c.
    const std::uint64_t w2 = std::rotr(w1 + 2, 2);
    EXPECT_EQ(instance_port("/a/bc"), 20000 + siphash_1_3(head + "abc" + le(w2), 0, 0) % 30000);
    // "C:\x": kind 5, the drive letter upper case, then the component.
    EXPECT_EQ(instance_port("c:\\x"),
              20000 + siphash_1_3(head + le(5) + "C" + "x" + le(std::rotr(std::uint64_t{1}, 2)), 0, 0) % 30000);
    // "\\srv\share\f": kind 4 with its two sized parts.
    EXPECT_EQ(instance_port("\\\\srv\\share\\f"), 20000 + siphash_1_3(head + le(4) + le(3) + "srv" + le(5) + "share" +
                                                                          "f" + le(std::rotr(std::uint64_t{1}, 2)),
                                                                      0, 0) %
                                                              30000);
}

TEST(InstancePort, SpellingsOfOnePathMeetAndOthersDoNot) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"/home/u/.config/settings.json", "/home/u/.config/settings.json", true},
        {"/home/u/.config/settings.json", "//home///u/./.config/settings.json/", true},
        {"C:\\Users\\u\\settings.json", "c:/Users/u/./settings.json", true},
        {"C:\\Users\\u\\settings.json", "C:\\Users\\U\\settings.json", false},
        {"C:\\Users\\u\\settings.json", "\\\\?\\C:\\Users\\u\\settings.json", false},
        {"\\\\?\\C:\\x\\.\\y", "\\\\?\\C:\\x\\y", false},
        {"\\\\server\\share\\s.json", "\\\\server/share/s.json", true},
        {"\\\\server\\share\\s.json", "//server/share/s.json", false},
        {"/a/b", "/ab", false},
        {"/a/b", "/b/a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // Ports have just 30000 values, so two different paths can share one by chance; a new row
        // with same = false needs strings that really land apart.
        EXPECT_EQ(instance_port(c.a) == instance_port(c.b), c.same);
        EXPECT_GE(instance_port(c.a), 20000);
        EXPECT_LE(instance_port(c.a), 49999);
    }
}

TEST(InstanceMac, IsHmacOverNonceRoleAndTheListAsCompactJson) {
    const std::string nonce(32, '0');
    const std::vector<std::string> arguments{"a\"b\\c", "line\nbreak\t\x01", "\xc3\xa9"};
    const std::string json = "[\"a\\\"b\\\\c\",\"line\\nbreak\\t\\u0001\",\"\xc3\xa9\"]";
    // The zero bytes are added as characters because a "\0" literal would be taken as an empty C
    // string and add nothing.
    const std::string message = nonce + '\0' + "client" + '\0' + json;
    const auto mac = hmac_sha256(lower_token, message);
    const std::string expected = hex_lower(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
    EXPECT_EQ(instance_message_mac(lower_token, nonce, "client", arguments), expected);
    // The role is part of the message, so a listener's proof cannot be sent back as a client's
    // authentication.
    EXPECT_NE(instance_message_mac(lower_token, nonce, "server", arguments), expected);
    EXPECT_NE(instance_message_mac(upper_token, nonce, "client", arguments), expected);
    // An empty list still contributes its two brackets to the message.
    const auto empty = hmac_sha256(lower_token, nonce + '\0' + "client" + '\0' + "[]");
    EXPECT_EQ(instance_message_mac(lower_token, nonce, "client", {}),
              hex_lower(std::string_view(reinterpret_cast<const char*>(empty.data()), empty.size())));
}

TEST(InstanceMac, ConstantTimeComparison) {
    const std::string mac = instance_message_mac(lower_token, std::string(32, '1'), "server", {});
    std::string upper = mac;
    // The cast matters because std::toupper is undefined for negative values, which a plain char
    // can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string last = mac;
    // Changes the last digit only, whatever it was, so a comparison that stops early would miss
    // it.
    last.back() = last.back() == '0' ? '1' : '0';
    EXPECT_TRUE(constant_time_eq(mac, mac));
    EXPECT_TRUE(constant_time_eq("", ""));
    EXPECT_FALSE(constant_time_eq(mac, mac.substr(0, 63)));
    EXPECT_FALSE(constant_time_eq(mac, last));
    // Upper-casing changes nothing if the MAC happens to have no letters, so the expected result
    // is computed, not fixed at false.
    EXPECT_EQ(constant_time_eq(mac, upper), mac == upper);
}

TEST(InstanceLimits, ArgumentCountAndSize) {
    // Both limits are met exactly, 32 arguments of 4096 bytes each; the total of 131072 bytes is
    // no reason for this check to refuse.
    const std::vector<std::string> full(32, std::string(4096, 'x'));
    EXPECT_TRUE(instance_arguments_within_limits(full));
    EXPECT_TRUE(instance_arguments_within_limits({}));
    EXPECT_FALSE(instance_arguments_within_limits(std::vector<std::string>(33, "a")));
    EXPECT_FALSE(instance_arguments_within_limits(std::vector<std::string>{std::string(4097, 'x')}));
}

TEST(InstanceHandoffStep, RunsOnlyForOneProfileOneInstance) {
    struct Case {
        bool has_path;
        MultiInstanceMode mode;
        bool session;
        bool multi_option;
        bool skipped;
    };
    // A missing path, the multi-instance option or always_multi_instance is enough to skip the
    // step. A session skips it only under session_in_new_instance; under mono_instance it is still
    // handed off.
    const Case cases[] = {
        {true, MultiInstanceMode::mono_instance, false, false, false},
        {true, MultiInstanceMode::mono_instance, true, false, false},
        {false, MultiInstanceMode::mono_instance, false, false, true},
        {true, MultiInstanceMode::always_multi_instance, false, false, true},
        {true, MultiInstanceMode::session_in_new_instance, true, false, true},
        {true, MultiInstanceMode::session_in_new_instance, false, false, false},
        {true, MultiInstanceMode::mono_instance, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instance_handoff_skipped(c.has_path, c.mode, c.session, c.multi_option), c.skipped);
    }
}

TEST(InstanceArgumentsForwarded, PathsBecomeAbsoluteAgainstTheLaunchFolder) {
    std::vector<RawArgument> raw;
    for (const char* text : {"a.txt", "-n5", "--workspace", "w", "--session", "s/x.session", "/abs/f", "-ltext",
                             "-titleAdd=t", "--select-bytes", "0:4", "sub/c.txt", "--", "-dash", "../up"}) {
        raw.push_back(raw_argument_from_native(text));
    }
    // Option values are told apart by their option: "w" after --workspace is a path, "0:4" after
    // --select-bytes is not. After "--" even "-dash" is a file name. "../up" is only joined to the
    // folder, not normalised.
    const InstanceArguments expected{
        "/base/a.txt", "-n5",         "--workspace", "/base/w",        "--session", "/base/s/x.session",
        "/abs/f",      "-ltext",      "-titleAdd=t", "--select-bytes", "0:4",       "/base/sub/c.txt",
        "--",          "/base/-dash", "/base/../up"};
    EXPECT_EQ(absolute_instance_arguments(raw, "/base"), expected);
}

TEST(InstanceRecords, StrictReaderRules) {
    struct Case {
        const char* line;
        bool ok;
    };
    // Keys may come in any order, unknown ones are skipped, and a plain array in field order is
    // accepted too. A missing or repeated field, a wrong type, a cut record or text after it is
    // refused.
    const Case requests[] = {
        {R"({"arguments":["a"],"authentication":"m"})", true},
        {R"({"authentication":"m","arguments":["a"],"extra":{"x":[1]}})", true},
        {R"([["a"],"m"])", true},
        {R"({"arguments":["a"]})", false},
        {R"({"arguments":["a"],"arguments":["b"],"authentication":"m"})", false},
        {R"({"arguments":["a"],"authentication":"m"} x)", false},
        {R"({"arguments":"a","authentication":"m"})", false},
        {R"({"arguments":["a"],"authentication":"m")", false},
        {"", false},
    };
    for (const Case& c : requests) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read_instance_request(c.line).has_value(), c.ok);
    }
    const InstanceRequest request{{"a b", "\xc3\xa9"}, "m"};
    // The written form is fixed: this key order, no spaces, UTF-8 unescaped, and a closing line
    // break that ends the record for the peer.
    EXPECT_EQ(instance_line(request), "{\"arguments\":[\"a b\",\"\xc3\xa9\"],\"authentication\":\"m\"}\n");
    EXPECT_EQ(instance_line(InstanceHello{"n"}), "{\"nonce\":\"n\"}\n");
    EXPECT_EQ(instance_line(InstanceProof{"n", "p"}), "{\"nonce\":\"n\",\"proof\":\"p\"}\n");
    EXPECT_EQ(instance_line(InstanceAccepted{true}), "{\"accepted\":true}\n");
    EXPECT_FALSE(read_instance_proof(R"({"nonce":"n"})"));
    EXPECT_FALSE(read_instance_hello(R"({"nonce":"n","nonce":"m"})"));
    EXPECT_TRUE(read_instance_accepted(R"(  {"accepted":true}  )"));
}

TEST(InstanceNonce, SixteenRandomBytesAsLowerHex) {
    const auto a = new_instance_nonce();
    const auto b = new_instance_nonce();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(is_instance_nonce(*a));
    EXPECT_NE(*a, *b);
    // Unlike a token, a nonce with upper-case digits is refused.
    EXPECT_FALSE(is_instance_nonce(std::string(32, 'A')));
    EXPECT_FALSE(is_instance_nonce(std::string(31, 'a')));
}

TEST(InspectInstance, PortMacAndTokenAsAReviewerRunsThem) {
    ScratchDir dir;
    const auto settings = dir / "settings.json";
    const auto port = testing::run_inspect(QM_INSPECT_BINARY, dir, {"instance", "port", settings.string()});
    EXPECT_EQ(port.status, 0);
    EXPECT_EQ(port.out, std::to_string(instance_port(settings.string())) + "\n");
    // Whatever follows the role on the command line becomes the argument list, here "x" and "y z".
    const auto mac = testing::run_inspect(QM_INSPECT_BINARY, dir,
                                          {"instance", "mac", lower_token, std::string(32, '2'), "client", "x", "y z"});
    EXPECT_EQ(mac.status, 0);
    EXPECT_EQ(
        mac.out,
        instance_message_mac(lower_token, std::string(32, '2'), "client", std::vector<std::string>{"x", "y z"}) + "\n");
    // Must run before the token is created below: with no file the command reports failure and
    // prints nothing, and it does not create one.
    const auto none = testing::run_inspect(QM_INSPECT_BINARY, dir, {"instance", "token", settings.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    const auto token = load_or_create_instance_token(settings);
    const auto some = testing::run_inspect(QM_INSPECT_BINARY, dir, {"instance", "token", settings.string()});
    EXPECT_EQ(some.status, 0);
    EXPECT_EQ(some.out, *token + "\n");
}

}  // namespace
}  // namespace quillmark
