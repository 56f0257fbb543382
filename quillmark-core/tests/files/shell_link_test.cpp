/*
 * Checks the shortcut reader from several sides: which target and arguments it takes from a link,
 * which damaged links it refuses, and which files it agrees to load. Most links are built in
 * memory from ShellLinkFields by build_shell_link and then handed to parse_shell_link, often after
 * a few bytes have been patched. Fixtures written by hand and the lnkinfo tool guard against the
 * builder and the reader sharing a mistake. The size limits are tested on both sides, with the
 * largest accepted value and the next one up.
 */
#include "quillmark/files/shell_link.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "quillmark/base/utf8.hpp"

#include "shell_link_builder.hpp"
#include "test_paths.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

using testing::build_shell_link;
using testing::patch32;
using testing::ScratchDir;
using testing::ShellLinkFields;

std::string hex_fixture(const std::string& name) {
    const std::string bytes =
        testing::read_hex_fixture(std::string(QUILLMARK_TEST_DATA_DIR) + "/files/shell_link/" + name);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. An unreadable
    // fixture comes back empty, so it is reported here by name and not just as a failed parse.
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The base path ends in a backslash and the suffix follows it directly, giving C:\Docs\notes.txt.
// Many tests start from this link and change one field.
ShellLinkFields local_link() {
    ShellLinkFields link;
    link.local_base_path = u"C:\\Docs\\";
    link.common_path_suffix = u"notes.txt";
    return link;
}

TEST(ShellLinkReader, HandWrittenFixturesGiveTheirTargetsAndArguments) {
    const struct {
        const char* file;
        const char* target;
        const char* arguments;
    } cases[] = {
        {"relative_unicode.hex", "target.txt", ""},
        {"local_ansi_arguments.hex", "C:\\Docs\\notes.txt", "/x"},
        {"network_id_list.hex", "\\\\SERVER\\share\\dir\\f.txt", ""},
    };
    for (const auto& c : cases) {
        const auto link = parse_shell_link(hex_fixture(c.file));
        ASSERT_TRUE(link) << c.file;
        EXPECT_EQ(link->target, c.target) << c.file;
        EXPECT_EQ(link->arguments, c.arguments) << c.file;
    }
}

TEST(ShellLinkReader, TargetAndArgumentsFollowTheFormsOfTheLink) {
    // Starts from a link with no fields set and applies the change, so a table row states just
    // what differs.
    const auto with = [](auto change) {
        ShellLinkFields link;
        change(link);
        return link;
    };
    // A null target or arguments means that value is not compared, for rows where it is enough
    // that the link is accepted.
    const struct {
        const char* name;
        ShellLinkFields link;
        const char* target;
        const char* arguments;
    } cases[] = {
        {"local ANSI path and suffix", local_link(), "C:\\Docs\\notes.txt", ""},
        {"ANSI bytes read as windows-1252", with([](ShellLinkFields& s) {
             // The builder writes the low byte of each unit, so U+00E9 becomes the single byte
             // 0xE9, and the reader must turn it back into a full character.
             s.local_base_path = u"C:\\caf\u00e9\\";
             s.common_path_suffix = std::u16string(u"\u0080.txt");  // the byte 0x80 is the euro sign
         }),
         "C:\\caf\u00e9\\\u20ac.txt", ""},
        {"Unicode LinkInfo preferred", with([](ShellLinkFields& s) {
             s.local_base_path = u"C:\\D\u00f6cs\\";
             s.common_path_suffix = u"n.txt";
             s.link_info_unicode = true;
         }),
         "C:\\D\u00f6cs\\n.txt", ""},
        {"network name and suffix", with([](ShellLinkFields& s) {
             s.network_name = u"\\\\srv\\share";
             // The share name has no trailing backslash, yet the expected target has one before
             // a.txt: the reader must supply the separator here, unlike for the local base path.
             s.common_path_suffix = u"a.txt";
         }),
         "\\\\srv\\share\\a.txt", ""},
        {"network name without suffix", with([](ShellLinkFields& s) { s.network_name = u"\\\\srv\\share"; }),
         "\\\\srv\\share", ""},
        {"relative path, ID list skipped", with([](ShellLinkFields& s) {
             // One item whose first two bytes give its size, 4, counting themselves. The explicit
             // length is needed because the second byte is zero and would otherwise end the
             // string.
             s.id_list = std::string("\x04\x00\xAB\xCD", 4);
             s.relative_path = u"sub\\t.txt";
         }),
         "sub\\t.txt", ""},
        {"LinkInfo wins over the relative path", with([](ShellLinkFields& s) {
             s = local_link();
             s.relative_path = u"other.txt";
         }),
         "C:\\Docs\\notes.txt", ""},
        {"forced off LinkInfo leaves the relative path", with([](ShellLinkFields& s) {
             s = local_link();
             // The builder still writes the LinkInfo block and its flag, so the reader has to step
             // over the block without using it in order to reach the strings.
             s.force_no_link_info = true;
             s.relative_path = u"other.txt";
         }),
         "other.txt", ""},
        {"ANSI StringData", with([](ShellLinkFields& s) {
             s.unicode_strings = false;
             s.relative_path = u"r\u00e9.txt";
             s.arguments = u"-v";
         }),
         "r\u00e9.txt", "-v"},
        {"every string present, extra data ignored", with([](ShellLinkFields& s) {
             s.name = u"A name";
             s.relative_path = u"t.txt";
             s.working_dir = u"C:\\w";
             s.arguments = u"/x";
             s.icon_location = u"C:\\i.ico";
             s.extra_data = testing::environment_block("%HOME%\\x");
         }),
         "t.txt", "/x"},
        {"blank arguments count as none", with([](ShellLinkFields& s) {
             s.relative_path = u"t.txt";
             s.arguments = u" \t ";
         }),
         "t.txt", ""},
        {"1,024 units of arguments", with([](ShellLinkFields& s) {
             s.relative_path = u"t.txt";
             // The longest arguments that are accepted; one unit more is refused in the next test.
             s.arguments = std::u16string(1024, u'a');
         }),
         "t.txt", nullptr},
        {"259-unit target", with([](ShellLinkFields& s) { s.relative_path = std::u16string(259, u'x'); }), nullptr, ""},
    };
    for (const auto& c : cases) {
        const auto link = parse_shell_link(build_shell_link(c.link).bytes);
        ASSERT_TRUE(link) << c.name;
        if (c.target) {
            EXPECT_EQ(link->target, c.target) << c.name;
        }
        if (c.arguments) {
            EXPECT_EQ(link->arguments, c.arguments) << c.name;
        }
    }
}

// Each case breaks one rule of the format; every one must make the whole link unreadable.
TEST(ShellLinkReader, AnyInconsistencyIsUnreadable) {
    const auto built = [](ShellLinkFields link) { return build_shell_link(link); };
    const auto local = built(local_link());
    // The offsets below count from the start of LinkInfo: block size at 0, header size at 4, flags
    // at 8, then the volume, base path, network and suffix offsets at 12, 16, 20 and 24. The
    // header is 0x1C bytes here, so the volume block starts at info + 0x1C.
    const std::size_t info = local.link_info_at;
    // Works on a copy, so one case's damage does not reach the next. The value overwrites four
    // bytes, lowest byte first.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = local.bytes;
        patch32(bytes, at, value);
        return bytes;
    };
    ShellLinkFields relative;
    relative.relative_path = u"t.txt";
    const auto relative_bytes = built(relative);

    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty file", ""},
        {"header size 0x4D", patched(0, 0x4D)},
        {"class id altered",
         [&] {
             std::string bytes = local.bytes;
             // The class id fills bytes 4 to 19, so this changes its last byte.
             bytes[19] = 0x47;
             return bytes;
         }()},
        {"header only, no target", built(ShellLinkFields{}).bytes},
        {"ID list only",
         [&] {
             ShellLinkFields link;
             link.id_list = std::string("\x04\x00\xAB\xCD", 4);
             return built(link).bytes;
         }()},
        {"environment block only",
         [&] {
             ShellLinkFields link;
             // The block names a path, but the reader takes no target from extra data.
             link.extra_data = testing::environment_block("C:\\x.txt");
             return built(link).bytes;
         }()},
        {"ID list size past the end",
         [&] {
             ShellLinkFields link = relative;
             link.id_list = std::string("\x04\x00\xAB\xCD", 4);
             std::string bytes = built(link).bytes;
             // The ID list size follows the 0x4C-byte header directly. Both bytes at 0xFF claim
             // 65,535 bytes, far more than the file has.
             bytes[0x4C] = static_cast<char>(0xFF);
             bytes[0x4D] = static_cast<char>(0xFF);
             return bytes;
         }()},
        {"LinkInfo size past the end", patched(info, 0x10000)},
        {"LinkInfo size below its header", patched(info, 0x10)},
        {"LinkInfo header size between the two forms", patched(info + 4, 0x20)},
        {"LinkInfo header larger than the block", patched(info + 4, 0x400)},
        {"suffix offset into the header", patched(info + 24, 0x08)},
        {"suffix offset past the block", patched(info + 24, 0x1000)},
        {"base path offset into the volume block", patched(info + 16, 0x1C + 4)},
        {"volume block size past the LinkInfo", [&] { return patched(info + 0x1C, 0x100); }()},
        {"volume block too small", [&] { return patched(info + 0x1C, 0x08); }()},
        {"volume label offset past its block", [&] { return patched(info + 0x1C + 12, 0x40); }()},
        {"suffix not terminated inside LinkInfo",
         [&] {
             // The suffix is the last string; cutting its NUL and shrinking the block leaves it open.
             std::string bytes = local.bytes;
             // Reads the low byte of the size, which is enough for this block: 28 header bytes, 17
             // for the volume, 9 for the base path and 10 for the suffix make 64. The mask keeps a
             // byte above 0x7F from turning negative.
             const std::size_t size = bytes[info] & 0xFF;
             patch32(bytes, info, static_cast<std::uint32_t>(size - 1));
             // The bytes after the cut are the zeros of the terminal block. A reader that looked
             // past the declared size would find a NUL there and accept the link.
             bytes.erase(info + size - 1, 1);
             return bytes;
         }()},
        {"network block overlapping the volume block",
         [&] {
             ShellLinkFields link = local_link();
             link.network_name = u"\\\\srv\\share";
             std::string bytes = built(link).bytes;
             // The volume block covers offsets 28 to 44 and this one points to 36. Reusing info is
             // valid because this link has no ID list either, so its LinkInfo starts at the same
             // place.
             patch32(bytes, info + 20, 0x1C + 8);
             return bytes;
         }()},
        {"network name offset inside the fixed part",
         [&] {
             ShellLinkFields link;
             link.network_name = u"\\\\srv\\share";
             std::string bytes = built(link).bytes;
             // With no local path the network block comes first, right after the header. Its name
             // offset sits 8 bytes in, and a value of 4 points back into the block's own 0x14
             // fixed bytes.
             patch32(bytes, info + 0x1C + 8, 0x04);
             return bytes;
         }()},
        {"StringData count past the end",
         [&] {
             std::string bytes = relative_bytes.bytes;
             // Raises the count from 5 units to 127, which would need 254 bytes where 14 are left.
             bytes[relative_bytes.string_data_at] = 0x7F;
             return bytes;
         }()},
        {"unpaired surrogate in the relative path",
         [&] {
             ShellLinkFields link;
             link.relative_path = std::u16string(u"a") + char16_t(0xD800) + u".txt";
             return built(link).bytes;
         }()},
        {"1,025 units of arguments",
         [&] {
             ShellLinkFields link = relative;
             link.arguments = std::u16string(1025, u'a');
             return built(link).bytes;
         }()},
        {"260-unit target",
         [&] {
             ShellLinkFields link;
             link.relative_path = std::u16string(260, u'x');
             return built(link).bytes;
         }()},
        {"empty relative path",
         [&] {
             ShellLinkFields link;
             // Set but empty, which differs from unset: the flag is written with a count of zero,
             // so the link claims a path and gives none.
             link.relative_path = u"";
             return built(link).bytes;
         }()},
        {"1 MiB + 1 bytes",
         [&] {
             ShellLinkFields link = relative;
             // The extra data alone fills the limit, so the header and the path push the link over
             // it.
             link.extra_data = std::string(max_shell_link_bytes, '\0');
             return built(link).bytes;
         }()},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(parse_shell_link(bytes)) << name;
}

TEST(ShellLinkReader, EveryTruncationBeforeTheExtraDataIsUnreadable) {
    ShellLinkFields link = local_link();
    // With an ID list, both kinds of LinkInfo path and two strings present, the cuts below fall
    // inside many different parts of the format.
    link.id_list = std::string("\x04\x00\xAB\xCD", 4);
    link.network_name = u"\\\\srv\\share";
    link.link_info_unicode = true;
    link.relative_path = u"r.txt";
    link.arguments = u"/x";
    const std::string bytes = build_shell_link(link).bytes;
    // The uncut link has to parse first, or the refusals below would prove nothing about
    // truncation.
    ASSERT_TRUE(parse_shell_link(bytes));
    // The last four bytes are the terminal block, which the reader does not need.
    for (std::size_t size = 0; size + 4 < bytes.size(); ++size) {
        // Adding 4 to the size in the loop condition, instead of subtracting it from the length,
        // keeps the unsigned arithmetic from wrapping. The view passes a prefix without copying
        // the bytes.
        EXPECT_FALSE(parse_shell_link(std::string_view(bytes).substr(0, size))) << size;
    }
}

// Crafted files: random damage to valid links never reads outside the bytes (the sanitizers of
// the test build watch) and never yields a target or arguments past their limits.
TEST(ShellLinkReader, DamagedLinksAreReadWithinTheirBoundsOrRefused) {
    const testing::RandomRun run(3000);
    // The damage follows from the seed, and the trace below prints it, so a failing run can be
    // repeated.
    std::mt19937_64 rng(run.seed);
    std::vector<std::string> seeds;
    // Valid links with nearly all parts present, in both LinkInfo forms, so that random edits
    // reach the deeper checks and are not all stopped at the header.
    for (const bool unicode_info : {false, true}) {
        ShellLinkFields link = local_link();
        link.link_info_unicode = unicode_info;
        link.network_name = u"\\\\srv\\share";
        link.id_list = std::string("\x04\x00\xAB\xCD", 4);
        link.relative_path = u"r.txt";
        link.arguments = u"/x";
        link.name = u"n";
        seeds.push_back(build_shell_link(link).bytes);
    }
    for (const char* file : {"relative_unicode.hex", "local_ansi_arguments.hex", "network_id_list.hex"}) {
        seeds.push_back(hex_fixture(file));
    }
    // Sizes that mean something in the format, such as the network block's fixed part, both
    // LinkInfo headers and the file header, along with extremes like the largest signed and
    // unsigned 32-bit values, where offset sums may overflow.
    const std::uint32_t values[] = {0, 1, 0x14, 0x1C, 0x24, 0x4C, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF};
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        std::string bytes = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // A truncation can empty the link, and the remainder by a size of zero that follows would
        // be undefined.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(rng());
                    break;
                case 1:
                    // Skipped within the last three bytes, where a 32-bit patch would run past the
                    // end.
                    if (at + 4 <= bytes.size()) patch32(bytes, at, values[rng() % std::size(values)]);
                    break;
                case 2:
                    bytes.resize(at);
                    break;
                default:
                    // Puts in one to eight copies of a byte, which shifts all that follows so that
                    // stored offsets no longer match.
                    bytes.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng())));
                    break;
            }
        }
        const auto link = parse_shell_link(bytes);
        // Refusing a damaged link is a good result; the checks below apply to links that were
        // still accepted.
        if (!link) continue;
        SCOPED_TRACE(::testing::Message() << "seed " << run.seed << " iteration " << iteration);
        EXPECT_FALSE(link->target.empty());
        // The limits count UTF-16 units, not bytes, so the text is converted back first: a euro
        // sign is three bytes in UTF-8 but one unit.
        EXPECT_LE(utf16_from_utf8(link->target).size(), max_shell_link_target_units);
        EXPECT_LE(utf16_from_utf8(link->arguments).size(), max_shell_link_argument_units);
        EXPECT_TRUE(is_valid_utf8(link->target) && is_valid_utf8(link->arguments));
    }
}

TEST(ShellLinkFile, OnlyRegularFilesUpToTheLimitAreRead) {
    ScratchDir dir;
    const std::string small = build_shell_link(local_link()).bytes;
    EXPECT_EQ(read_shell_link_file(dir.write("ok.lnk", small)), small);
    // The content is no valid link, which does not matter here: loading checks the kind and size
    // of the file and leaves the format to parse_shell_link.
    EXPECT_TRUE(read_shell_link_file(dir.write("limit.lnk", std::string(max_shell_link_bytes, 'x'))));
    EXPECT_FALSE(read_shell_link_file(dir.write("big.lnk", std::string(max_shell_link_bytes + 1, 'x'))));
    EXPECT_FALSE(read_shell_link_file(dir / "missing.lnk"));
    std::filesystem::create_directory(dir / "folder.lnk");
    EXPECT_FALSE(read_shell_link_file(dir / "folder.lnk"));
    // A FIFO with no writer would block a plain open forever.
    ASSERT_EQ(::mkfifo((dir / "x.lnk").c_str(), 0600), 0);
    EXPECT_FALSE(read_shell_link_file(dir / "x.lnk"));
}

// lnkinfo reads the generated files on its own; it must find the same target and arguments.
TEST(ShellLinkBuilder, AnIndependentReaderAgreesWithTheGeneratedFiles) {
    // The shell lookup fails when the tool is absent, and the test is then skipped, not failed.
    if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "lnkinfo is not installed";
    ScratchDir dir;
    const auto lnkinfo = [&](const std::string& name, const ShellLinkFields& link) {
        const auto path = dir.write(name, build_shell_link(link).bytes);
        // Error output is merged into the captured text, so a failure message shows what the tool
        // complained about.
        const std::string command = "lnkinfo '" + path.string() + "' 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::array<char, 4096> buffer{};
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
        if (pipe) {
            // Closing the pipe waits for the tool and returns its exit status, so a file it
            // rejects fails here even if it printed some of the expected text. The output is read
            // to its end first, so the tool is not cut off while writing.
            EXPECT_EQ(::pclose(pipe), 0) << output;
        }
        return output;
    };
    ShellLinkFields local = local_link();
    local.arguments = u"/x";
    std::string out = lnkinfo("local.lnk", local);
    EXPECT_NE(out.find("C:\\Docs\\notes.txt"), std::string::npos) << out;
    // Matches the value after a colon, so the check does not depend on how the tool labels the
    // arguments.
    EXPECT_NE(out.find(": /x"), std::string::npos) << out;

    ShellLinkFields network;
    network.network_name = u"\\\\srv\\share";
    network.common_path_suffix = u"a.txt";
    // The first two bytes, 0x14 and 0, give the item's size of 20, which is also the length passed
    // here because the bytes contain zeros.
    network.id_list =
        std::string("\x14\x00\x1F\x50\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 20);
    out = lnkinfo("network.lnk", network);
    EXPECT_NE(out.find("\\\\srv\\share"), std::string::npos) << out;

    ShellLinkFields relative;
    relative.relative_path = u"sub\\t.txt";
    relative.unicode_strings = false;
    out = lnkinfo("relative.lnk", relative);
    EXPECT_NE(out.find("sub\\t.txt"), std::string::npos) << out;

    ShellLinkFields unicode = local_link();
    unicode.link_info_unicode = true;
    unicode.local_base_path = u"C:\\D\u00f6cs\\";
    out = lnkinfo("unicode.lnk", unicode);
    // The path is expected as UTF-8, so the tool must have decoded the non-ASCII letter correctly.
    EXPECT_NE(out.find("C:\\D\u00f6cs\\notes.txt"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillmark
