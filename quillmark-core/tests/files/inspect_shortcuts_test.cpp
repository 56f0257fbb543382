// qm-inspect shortcut, network-path and selected-path run as a reviewer runs them: one line on
// stdout and the exit status, from a scratch folder as the current folder.
#include <gtest/gtest.h>

#include "inspect_run.hpp"
#include "shell_link_builder.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// The last argument is the current folder of the run, on which bare names in the cases such as
// file.lnk and here.txt depend.
testing::InspectOutput inspect(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments, dir.path());
}

TEST(InspectShortcuts, ShortcutPrintsTheInspectionOrItsError) {
    ScratchDir dir;
    // The program prints resolved paths, so the expected text starts from the canonical folder.
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("t.txt", "x");
    std::filesystem::create_directory(dir / "folder");
    // Writes a shortcut whose target is relative to its own folder. Leaving out the arguments
    // leaves that field of the link unset, which is what separates the accepted shortcuts from
    // args.lnk.
    const auto link = [&](const char* name, std::u16string target, std::optional<std::u16string> arguments = {}) {
        testing::ShellLinkFields link;
        link.relative_path = std::move(target);
        link.arguments = std::move(arguments);
        dir.write(name, testing::build_shell_link(link).bytes);
    };
    link("file.lnk", u"t.txt");
    link("folder.lnk", u"folder");
    // Points to another shortcut, so reaching t.txt takes two steps: chain.lnk to file.lnk, then
    // file.lnk to t.txt. The output reports the final target with hops 2.
    link("chain.lnk", u"file.lnk");
    // "/x" is two characters long, the number given in the expected error. The target exists, so
    // the arguments alone cause the refusal.
    link("args.lnk", u"t.txt", u"/x");
    const struct {
        const char* file;
        std::string out;
        int status;
    } cases[] = {
        {"file.lnk",
         R"({"shortcut_path":")" + root + R"(/file.lnk","target_path":")" + root +
             R"(/t.txt","hops":1,"target_kind":"file"})" + "\n",
         0},
        {"folder.lnk",
         R"({"shortcut_path":")" + root + R"(/folder.lnk","target_path":")" + root +
             R"(/folder","hops":1,"target_kind":"folder"})" + "\n",
         0},
        {"chain.lnk",
         R"({"shortcut_path":")" + root + R"(/chain.lnk","target_path":")" + root +
             R"(/t.txt","hops":2,"target_kind":"file"})" + "\n",
         0},
        {"args.lnk",
         R"({"error":"the shortcut contains arguments (2 characters), so Quillmark will not interpret or execute it"})"
         "\n",
         1},
        {"missing.lnk",
         R"({"error":"the shortcut could not be read safely"})"
         "\n",
         1},
    };
    for (const auto& c : cases) {
        const auto run = inspect(dir, {"shortcut", c.file});
        // Errors are expected on standard output as well, as one JSON line; the exit status tells
        // the two outcomes apart.
        EXPECT_EQ(run.out, c.out) << c.file;
        EXPECT_EQ(run.status, c.status) << c.file;
    }
}

TEST(InspectShortcuts, NetworkPathAndSelectedPathPrintTheirLines) {
    ScratchDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    // notes.txt exists in doc and in ws, so its row shows that the document's folder is searched
    // before the root. The document d.txt itself is not created; the folder in its path is enough.
    dir.write("doc/notes.txt", "x");
    dir.write("ws/notes.txt", "x");
    dir.write("ws/only.txt", "x");
    // Lies in neither doc nor ws, so its row finds it through the current folder after the root
    // has no match.
    dir.write("here.txt", "x");
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        int status;
    } cases[] = {
        {{"network-path", "\\\\server\\share"}, "true\n", 0},
        {{"network-path", "\\\\?\\UNC\\server\\share"}, "true\n", 0},
        {{"network-path", "\\\\?\\C:\\x"}, "false\n", 0},
        {{"network-path", "C:\\x"}, "false\n", 0},
        {{"selected-path", " notes.txt ", "--document", root + "/doc/d.txt", "--root", root + "/ws"},
         R"({"text":"notes.txt","path":")" + root +
             R"(/doc/notes.txt"})"
             "\n",
         0},
        {{"selected-path", "only.txt", "--root", root + "/ws"},
         R"({"text":"only.txt","path":")" + root +
             R"(/ws/only.txt"})"
             "\n",
         0},
        {{"selected-path", "here.txt", "--root", root + "/ws"},
         R"({"text":"here.txt","path":")" + root +
             R"(/here.txt"})"
             "\n",
         0},
        {{"selected-path", "notes.txt\n"},
         R"({"error":"The selected text contains a line break"})"
         "\n",
         1},
        {{"selected-path", "  "},
         R"({"error":"Select one file path or search phrase first"})"
         "\n",
         1},
        {{"selected-path", "nothing.txt"},
         R"({"error":"No existing file or folder matches 'nothing.txt'"})"
         "\n",
         1},
    };
    for (const auto& c : cases) {
        const auto run = inspect(dir, c.arguments);
        // Element 1 is the path or the selected text, which names the failing row.
        EXPECT_EQ(run.out, c.out) << c.arguments[1];
        EXPECT_EQ(run.status, c.status) << c.arguments[1];
    }
}

}  // namespace
}  // namespace quillmark
