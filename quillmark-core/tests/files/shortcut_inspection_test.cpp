/*
 * Checks how a shortcut is followed to a local file or folder, and when it is refused instead. The
 * tests write shell link bytes into a scratch folder and call inspect_shortcut directly, with a
 * predicate that decides which paths count as remote. A success is compared by its canonical
 * paths, target kind and hop count, a failure by its error. The last two tests cover the network
 * checks on their own, by path text and by file system type.
 */
#include "quillmark/files/shortcut_inspection.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "quillmark/base/utf8.hpp"
#include "quillmark/files/shell_link.hpp"

#include "shell_link_builder.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using Kind = ShortcutInspectionError::Kind;
using testing::build_shell_link;
using testing::ScratchDir;
using testing::ShellLinkFields;

// Link fields hold UTF-16 while the tests write UTF-8, so the two lengths differ outside ASCII.
std::u16string u16(const std::string& text) { return utf16_from_utf8(text); }

// A shortcut with a relative target, as the Windows shell stores one.
std::filesystem::path write_link(const ScratchDir& dir, const std::string& name, const std::string& target,
                                 const std::string& arguments = "") {
    ShellLinkFields link;
    link.relative_path = u16(target);
    // Without arguments the field stays unset instead of being set to an empty string, because
    // arguments of their own accord make a shortcut refused.
    if (!arguments.empty()) link.arguments = u16(arguments);
    return dir.write(name, build_shell_link(link).bytes);
}

// Sets the absolute base path and leaves the relative path unset, so the inspection has to resolve
// the target from the base path alone.
std::filesystem::path write_local_link(const ScratchDir& dir, const std::string& name, const std::string& base) {
    ShellLinkFields link;
    link.local_base_path = u16(base);
    return dir.write(name, build_shell_link(link).bytes);
}

// Replaces the check of the real file system, so the results do not depend on the kind of mount
// the scratch folder is on.
bool never_remote(const std::filesystem::path&) { return false; }

TEST(ShortcutInspection, EveryErrorHasItsMessage) {
    // The number in an error is a count of argument characters. It is given just for
    // has_arguments, where 2 appears in the text as "(2 characters)"; the other rows leave it at
    // zero.
    const struct {
        ShortcutInspectionError error;
        const char* text;
    } cases[] = {
        {{Kind::unreadable}, "the shortcut could not be read safely"},
        {{Kind::target_path_invalid}, "the shortcut target path is empty or too long"},
        {{Kind::has_arguments, 2},
         "the shortcut contains arguments (2 characters), so Quillmark will not interpret or execute it"},
        {{Kind::network_target}, "network shortcut targets are not opened automatically"},
        {{Kind::target_missing}, "the shortcut target does not exist"},
        {{Kind::cycle}, "the shortcut chain contains a cycle"},
        {{Kind::too_many_hops}, "the shortcut chain exceeds the 8-hop safety limit"},
        {{Kind::cancelled}, "shortcut inspection was cancelled"},
        {{Kind::timed_out}, "shortcut inspection timed out"},
        {{Kind::busy}, "shortcut inspector is busy"},
        {{Kind::confirmed_folder_gone}, "the confirmed shortcut folder is no longer available"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortcut_inspection_error_text(c.error), c.text);
}

TEST(ShortcutInspection, LocalTargetsResolveToCanonicalPathsWithTheirKind) {
    ScratchDir dir;
    dir.write("docs/notes.txt", "hello");
    std::filesystem::create_directory(dir / "folder");
    // Results are canonical, so the expected paths are built from the canonical root and not from
    // the scratch path as given.
    const auto root = std::filesystem::canonical(dir.path());

    const struct {
        std::string link;
        std::string target;
        std::filesystem::path expected;
        ShortcutTargetKind kind;
        // Counts the shortcuts read on the way, not the folders passed: a shortcut that points
        // straight at its target is 1.
        std::uint64_t hops;
    } cases[] = {
        {"file.lnk", "docs\\notes.txt", root / "docs/notes.txt", ShortcutTargetKind::file, 1},
        {"folder.lnk", "folder", root / "folder", ShortcutTargetKind::folder, 1},
        {"dots.lnk", "docs\\..\\docs\\notes.txt", root / "docs/notes.txt", ShortcutTargetKind::file, 1},
        {"absolute.lnk", (root / "docs/notes.txt").string(), root / "docs/notes.txt", ShortcutTargetKind::file, 1},
    };
    // Backslashes in a target act as separators here, and dots are resolved before the comparison.
    // The absolute row shows that a full path in the relative field is taken as it stands and not
    // appended to the shortcut's folder.
    for (const auto& c : cases) {
        const auto link = write_link(dir, c.link, c.target);
        const auto result = inspect_shortcut(link, never_remote);
        ASSERT_TRUE(result) << c.link << ": " << shortcut_inspection_error_text(result.error());
        EXPECT_EQ(result->shortcut_path, root / c.link);
        EXPECT_EQ(result->target_path, c.expected) << c.link;
        EXPECT_EQ(result->target_kind, c.kind) << c.link;
        EXPECT_EQ(result->hops, c.hops) << c.link;
    }
    // A LinkInfo path with Windows separators that names a folder of this machine.
    std::string base = (root / "docs/notes.txt").string();
    // Turns a path such as /tmp/x/notes.txt into \tmp\x\notes.txt. A single leading backslash is
    // not a network path, so it must still be found from the root of this machine.
    std::ranges::replace(base, '/', '\\');
    const auto result = inspect_shortcut(write_local_link(dir, "local.lnk", base), never_remote);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->target_path, root / "docs/notes.txt");
}

TEST(ShortcutInspection, RefusedTargetsGiveTheirErrors) {
    ScratchDir dir;
    dir.write("t.txt", "x");
    dir.write("remote/r.txt", "x");
    // link.txt leads to an existing file and dangling.txt to nothing, yet both are expected to be
    // target_missing: a final target that is itself a symbolic link is refused whatever it points
    // to.
    std::filesystem::create_symlink("t.txt", dir / "link.txt");
    std::filesystem::create_symlink("missing.txt", dir / "dangling.txt");
    // remote/r.txt exists, so its refusal can come only from this predicate. The server and share
    // rows do not match it and must be refused by the form of their path.
    const auto remote = [&](const std::filesystem::path& path) {
        return path.string().find("/remote/") != std::string::npos;
    };

    // For "\xc3\xa9t\xc3\xa9" the five UTF-8 bytes become three characters, so the expected count
    // is 3. The row with both a missing target and arguments fixes the order of the checks:
    // has_arguments wins.
    const struct {
        std::string target;
        std::string arguments;
        ShortcutInspectionError expected;
    } cases[] = {
        {"t.txt", "/x", {Kind::has_arguments, 2}},
        {"t.txt", "\xc3\xa9t\xc3\xa9", {Kind::has_arguments, 3}},  // characters, not bytes
        {"missing.txt", "-a", {Kind::has_arguments, 2}},           // arguments come before existence
        {"missing.txt", "", {Kind::target_missing}},
        {"C:\\Windows\\notepad.exe", "", {Kind::target_missing}},
        {"c:t.txt", "", {Kind::target_missing}},  // drive-relative: never taken from the shortcut's folder
        {"\\\\?\\C:\\t.txt", "", {Kind::target_missing}},
        {"\\\\server\\share\\t.txt", "", {Kind::network_target}},
        {"\\\\?\\UNC\\server\\share\\t.txt", "", {Kind::network_target}},
        {"//server/share/t.txt", "", {Kind::network_target}},
        {"remote\\r.txt", "", {Kind::network_target}},
        {"link.txt", "", {Kind::target_missing}},
        {"dangling.txt", "", {Kind::target_missing}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto link = write_link(dir, "case" + std::to_string(n++) + ".lnk", c.target, c.arguments);
        const auto result = inspect_shortcut(link, remote);
        ASSERT_FALSE(result) << c.target;
        // Compares the whole error, so a wrong character count fails as well as a wrong kind.
        EXPECT_EQ(result.error(), c.expected) << c.target << ": " << shortcut_inspection_error_text(result.error());
    }
}

TEST(ShortcutInspection, ShortcutsThatCannotBeReadAreUnreadable) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder.lnk");
    // A FIFO without a writer blocks an ordinary open for reading. If the inspection opened it
    // that way, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "x.lnk").c_str(), 0600), 0);
    dir.write("junk.lnk", "not a shortcut");
    // One byte over the size limit, which has to be reported as unreadable like the other rows.
    dir.write("big.lnk", std::string(max_shell_link_bytes + 1, '\0'));
    for (const char* name : {"missing.lnk", "folder.lnk", "x.lnk", "junk.lnk", "big.lnk"}) {
        const auto result = inspect_shortcut(dir / name, never_remote);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().kind, Kind::unreadable) << name;
    }
    // A shortcut pointing at a FIFO named like a shortcut reaches it as the next hop.
    write_link(dir, "to_fifo.lnk", "x.lnk");
    // The first shortcut is sound, so the error comes from its second hop: a failure further along
    // the chain becomes the result of the whole inspection.
    EXPECT_EQ(inspect_shortcut(dir / "to_fifo.lnk", never_remote).error().kind, Kind::unreadable);
    // A shortcut that is itself a link to a shortcut is read through the link.
    dir.write("t.txt", "x");
    write_link(dir, "real.lnk", "t.txt");
    // Unlike a final target, the shortcut to inspect may be a symbolic link. The result then names
    // the real file, not the alias.
    std::filesystem::create_symlink("real.lnk", dir / "alias.lnk");
    const auto through = inspect_shortcut(dir / "alias.lnk", never_remote);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->shortcut_path, std::filesystem::canonical(dir / "real.lnk"));
}

TEST(ShortcutInspection, ChainsAreFollowedUpToEightHops) {
    ScratchDir dir;
    dir.write("t.txt", "x");
    // chain1.lnk → chain2.lnk → … → chainN.lnk → t.txt
    const auto chain = [&](const std::string& prefix, int length) {
        for (int i = 1; i <= length; ++i) {
            const std::string next = i == length ? "t.txt" : prefix + std::to_string(i + 1) + ".LNK";
            write_link(dir, prefix + std::to_string(i) + ".LNK", next);
        }
        return dir / (prefix + "1.LNK");
    };
    const auto two = inspect_shortcut(chain("two", 2), never_remote);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->hops, 2u);
    EXPECT_EQ(two->target_path, std::filesystem::canonical(dir / "t.txt"));
    // Eight shortcuts are the last allowed length. The nine-link chain below also ends at an
    // existing file, so its length alone makes it fail.
    const auto eight = inspect_shortcut(chain("eight", 8), never_remote);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->hops, 8u);
    EXPECT_EQ(inspect_shortcut(chain("nine", 9), never_remote).error().kind, Kind::too_many_hops);

    // Arguments on a middle link refuse the chain.
    write_link(dir, "args1.lnk", "args2.lnk");
    // The first link is free of arguments, so each hop must be checked and not just the shortcut
    // the user chose. The count is that of "--run", 5 characters.
    write_link(dir, "args2.lnk", "t.txt", "--run");
    EXPECT_EQ(inspect_shortcut(dir / "args1.lnk", never_remote).error(),
              (ShortcutInspectionError{Kind::has_arguments, 5}));
}

TEST(ShortcutInspection, CyclesAreFoundAndCaseDistinctNamesAreNotOne) {
    ScratchDir dir;
    write_link(dir, "a.lnk", "b.lnk");
    // Leads back to a.lnk under a different spelling. Comparing the raw text would miss the
    // repeat, so paths must be resolved before they are compared with those already visited.
    write_link(dir, "b.lnk", "sub\\..\\a.lnk");
    std::filesystem::create_directory(dir / "sub");
    write_link(dir, "self.lnk", "self.lnk");
    for (const char* name : {"a.lnk", "self.lnk"}) {
        // The expected kind is cycle and not too_many_hops: the repeat has to be noticed when it
        // happens, not when the hop limit runs out.
        EXPECT_EQ(inspect_shortcut(dir / name, never_remote).error().kind, Kind::cycle) << name;
    }
    // Letter case tells files apart on this file system: Upper.lnk → upper.lnk → t.txt is a chain.
    dir.write("t.txt", "x");
    write_link(dir, "Upper.lnk", "upper.lnk");
    write_link(dir, "upper.lnk", "t.txt");
    const auto result = inspect_shortcut(dir / "Upper.lnk", never_remote);
    ASSERT_TRUE(result) << shortcut_inspection_error_text(result.error());
    EXPECT_EQ(result->hops, 2u);
}

// Targets and later links reached through a linked folder, or named with dots, come out by their
// real folder; bare names beside a shortcut keep the shortcut's own real folder.
TEST(ShortcutInspection, PathsThroughLinkedFoldersAndDotsResolveToTheRealFolder) {
    ScratchDir dir;
    const auto root = std::filesystem::canonical(dir.path());
    // t.txt exists in real and not in the root, so a bare target looked up in the wrong folder
    // would come out as missing.
    dir.write("real/t.txt", "x");
    std::filesystem::create_directory_symlink(root / "real", root / "alias");
    write_link(dir, "real/bare.lnk", "t.txt");
    write_link(dir, "real/dot.lnk", ".\\t.txt");
    write_link(dir, "real/first.lnk", "bare.lnk");
    write_link(dir, "through.lnk", "alias\\bare.lnk");
    // Points at itself by way of alias, so the cycle shows only once both paths are resolved to
    // real/loop.lnk.
    write_link(dir, "real/loop.lnk", "..\\alias\\loop.lnk");
    write_link(dir, "real/up.lnk", "..\\real\\t.txt");

    const struct {
        std::filesystem::path link;
        std::filesystem::path shortcut;  // empty: the inspection fails with `error`
        std::uint64_t hops;
        // Compared just in rows with an empty shortcut; the {} in the other rows is a filler.
        Kind error;
    } cases[] = {
        {root / "alias/bare.lnk", root / "real/bare.lnk", 1, {}},
        {root / "alias/dot.lnk", root / "real/dot.lnk", 1, {}},
        {root / "alias/first.lnk", root / "real/first.lnk", 2, {}},
        {root / "through.lnk", root / "through.lnk", 2, {}},
        {root / "alias/up.lnk", root / "real/up.lnk", 1, {}},
        {root / "real/loop.lnk", {}, 0, Kind::cycle},
    };
    for (const auto& c : cases) {
        const auto result = inspect_shortcut(c.link, never_remote);
        if (c.shortcut.empty()) {
            ASSERT_FALSE(result) << c.link;
            EXPECT_EQ(result.error().kind, c.error) << c.link;
            // A failed result holds no value, so the checks below, which dereference it, must be
            // skipped.
            continue;
        }
        ASSERT_TRUE(result) << c.link << ": " << shortcut_inspection_error_text(result.error());
        EXPECT_EQ(result->shortcut_path, c.shortcut) << c.link;
        EXPECT_EQ(result->target_path, root / "real/t.txt") << c.link;
        EXPECT_EQ(result->hops, c.hops) << c.link;
    }
}

TEST(UncPath, SharesAndDevicesAreNetworkPathsAndDrivesAreNot) {
    const struct {
        const char* path;
        bool unc;
    } cases[] = {
        {"\\\\server\\share\\a.txt", true},
        {"//server/share/a.txt", true},
        {"\\\\?\\UNC\\server\\share", true},
        {"\\\\.\\COM1", true},
        {"\\\\?\\C:\\a.txt", false},
        {"//?/c:/a.txt", false},
        {"\\\\?\\C:", true},  // too short to be the drive form
        {"C:\\a.txt", false},
        {"a.txt", false},
        {"/home/a.txt", false},
        {"\\/server", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_unc_path(c.path), c.unc) << c.path;
}

TEST(NetworkFileSystem, RemoteTypesAreKnownAndLocalOnesAreNot) {
    for (std::uint64_t type :
         {0x6969u, 0x517Bu, 0xFF534D42u, 0xFE534D42u, 0x5346414Fu, 0x73757245u, 0x564Cu, 0x01021997u, 0x65735546u}) {
        EXPECT_TRUE(is_network_file_system_type(type)) << std::hex << type;
    }
    // Local types must stay false, or shortcuts to ordinary local files would be refused as
    // network targets.
    for (std::uint64_t type : {0xEF53u, 0x01021994u, 0x9123683Eu, 0x794C7630u}) {  // ext4, tmpfs, btrfs, overlay
        EXPECT_FALSE(is_network_file_system_type(type)) << std::hex << type;
    }
    // A path whose file system cannot be looked up counts as not remote, so false does not show
    // that the path exists.
    EXPECT_FALSE(on_network_file_system("/nonexistent/path"));
}

}  // namespace
}  // namespace quillmark
