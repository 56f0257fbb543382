// The project-workspace reader and writer on real files: exact bytes written, hostile input
// refused with its text, limits in both directions, and a refused or failed write that leaves
// the target as it was.
#include "quillmark/project_workspace/project_workspace.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "file_faults.hpp"
#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

constexpr std::string_view header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

std::string error_of(const fs::path& file) {
    const auto loaded = load_project_workspace(file);
    return loaded ? "loaded" : project_error_text(loaded.error());
}

ProjectItem folder(std::string name, std::vector<ProjectItem> children = {}) {
    return {ProjectFolder{std::move(name), std::move(children)}};
}
ProjectItem file(const fs::path& path) { return {ProjectFile{path.native()}}; }

std::string nested_folders(std::size_t levels) {
    std::string text = "<NotepadPlus><Project name=\"p\">";
    for (std::size_t i = 0; i < levels; ++i) text += "<Folder name=\"f\">";
    for (std::size_t i = 0; i < levels; ++i) text += "</Folder>";
    return text + "</Project></NotepadPlus>";
}

TEST(ProjectWorkspace, WritesTheExactLinesAndReadsThemBack) {
    ScratchDir dir;
    const fs::path target = dir / "w.workspace";
    ASSERT_TRUE(write_project_workspace({}, target));
    EXPECT_EQ(testing::read_file_bytes(target), std::string(header) + "<NotepadPlus>\n</NotepadPlus>\n");

    const std::vector<Project> projects{
        {"Empty", {}},
        {"A \"q\" & <b> 'x'",
         {folder("src", {file(dir / "src" / "main.c"), folder("none")}), file("/elsewhere/x.txt"),
          file(dir / "top.txt")}},
    };
    ASSERT_TRUE(write_project_workspace(projects, target));
    EXPECT_EQ(testing::read_file_bytes(target),
              std::string(header) +
                  "<NotepadPlus>\n"
                  "  <Project name=\"Empty\">\n"
                  "  </Project>\n"
                  "  <Project name=\"A &quot;q&quot; &amp; &lt;b&gt; &apos;x&apos;\">\n"
                  "    <Folder name=\"src\">\n"
                  "      <File name=\"src/main.c\" />\n"
                  "      <Folder name=\"none\">\n"
                  "      </Folder>\n"
                  "    </Folder>\n"
                  "    <File name=\"/elsewhere/x.txt\" />\n"
                  "    <File name=\"top.txt\" />\n"
                  "  </Project>\n"
                  "</NotepadPlus>\n");
    const auto loaded = load_project_workspace(target);
    ASSERT_TRUE(loaded) << project_error_text(loaded.error());
    EXPECT_EQ(loaded->path, target);
    EXPECT_FALSE(loaded->dirty);
    ASSERT_EQ(loaded->projects.size(), 2u);
    EXPECT_EQ(loaded->projects[1].name, "A \"q\" & <b> 'x'");
    const auto& items = loaded->projects[1].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].folder()->children[0].file()->path, dir / "src" / "main.c");
    EXPECT_EQ(items[1].file()->path, "/elsewhere/x.txt");
    EXPECT_EQ(items[2].file()->path, dir / "top.txt");
}

TEST(ProjectWorkspace, ReaderRulesAndRefusals) {
    ScratchDir dir;
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"root case", "<notepadplus/>", "project workspace is invalid: root element must be NotepadPlus"},
        {"project without name", "<NotepadPlus><Project/></NotepadPlus>",
         "project workspace is invalid: Project element needs a name attribute"},
        {"folder without name", "<NotepadPlus><Project name=\"p\"><Folder/></Project></NotepadPlus>",
         "project workspace is invalid: Folder element needs a name attribute"},
        {"file without name", "<NotepadPlus><Project name=\"p\"><File/></Project></NotepadPlus>",
         "project workspace is invalid: File element needs a name attribute"},
        {"empty file name", "<NotepadPlus><Project name=\"p\"><File name=\"\"/></Project></NotepadPlus>",
         "project workspace is invalid: File name cannot be empty"},
        {"blank project name", "<NotepadPlus><Project name=\" \"/></NotepadPlus>",
         "project or folder name cannot be empty or contain control characters"},
        {"tab as a reference", "<NotepadPlus><Project name=\"a&#9;b\"/></NotepadPlus>",
         "project or folder name cannot be empty or contain control characters"},
        {"doctype", "<!DOCTYPE NotepadPlus [<!ENTITY e \"x\">]><NotepadPlus/>",
         "project workspace XML is invalid: a document type declaration is not allowed"},
        {"not UTF-8", "<NotepadPlus><Project name=\"\xff\"/></NotepadPlus>",
         "project workspace I/O failed: stream did not contain valid UTF-8"},
        {"65 levels", nested_folders(65), "project workspace folder nesting exceeds 64 levels"},
        {"64 levels", nested_folders(64), "loaded"},
        {"unknown elements skipped",
         "<NotepadPlus><Other><Project/></Other><Project name=\" p \"><Other><File/></Other>"
         "<File name=\" \"/></Project></NotepadPlus>",
         "loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(dir.write("case.xml", c.text)), c.error);
    }
    EXPECT_TRUE(error_of(dir.write("bad.xml", "<NotepadPlus>")).starts_with("project workspace XML is invalid: "));
    EXPECT_TRUE(error_of(dir / "missing.xml").starts_with("project workspace I/O failed: "));
    const auto kept = load_project_workspace(dir.write("ok.xml", cases[11].text));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->projects[0].name, "p");
    EXPECT_EQ(kept->projects[0].items[0].file()->path, dir / " ");
}

TEST(ProjectWorkspace, SizeAndEntryLimitsHoldAtTheirEdges) {
    ScratchDir dir;
    std::string text = "<NotepadPlus></NotepadPlus>";
    text += std::string(project_workspace_max_bytes - text.size(), ' ');
    EXPECT_EQ(error_of(dir.write("exact.xml", text)), "loaded");
    EXPECT_EQ(error_of(dir.write("over.xml", text + " ")), "project workspace exceeds 8388608 bytes");

    std::string many = "<NotepadPlus>";
    for (std::uint64_t i = 0; i < project_workspace_max_entries; ++i) many += "<Project name=\"p\"/>";
    EXPECT_EQ(error_of(dir.write("many.xml", many + "</NotepadPlus>")), "loaded");
    EXPECT_EQ(error_of(dir.write("more.xml", many + "<Project name=\"p\"/></NotepadPlus>")),
              "project workspace exceeds 100000 projects and entries");
}

TEST(ProjectWorkspace, WriterRefusesWhatTheReaderWouldNotReadBackAndKeepsTheTarget) {
    ScratchDir dir;
    const fs::path target = dir.write("w.workspace", "old");
    std::vector<ProjectItem> deep;
    ProjectItem* inner = nullptr;
    for (int i = 0; i < 65; ++i) {
        if (!inner) {
            deep.push_back(folder("f"));
            inner = &deep.back();
        } else {
            inner->folder()->children.push_back(folder("f"));
            inner = &inner->folder()->children.back();
        }
    }
    const struct {
        const char* name;
        std::vector<Project> projects;
        std::string error;
    } cases[] = {
        {"65 levels", {{"p", deep}}, "project workspace folder nesting exceeds 64 levels"},
        {"blank name", {{"p", {folder("  ")}}}, "project or folder name cannot be empty or contain control characters"},
        {"untrimmed name", {{" p", {}}}, "project or folder name cannot be empty or contain control characters"},
        {"backslash",
         {{"p", {file("/a\\b.txt")}}},
         "project workspace is invalid: file path contains a control character or a backslash"},
        {"control character",
         {{"p", {file("/a\tb.txt")}}},
         "project workspace is invalid: file path contains a control character or a backslash"},
        {"too many",
         {std::vector<Project>(project_workspace_max_entries + 1, Project{"p", {}})},
         "project workspace exceeds 100000 projects and entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = write_project_workspace(c.projects, target);
        ASSERT_FALSE(written);
        EXPECT_EQ(project_error_text(written.error()), c.error);
        EXPECT_EQ(testing::read_file_bytes(target), "old");
    }
    deep.front().folder()->children.clear();
    EXPECT_TRUE(write_project_workspace({{"p", deep}}, dir / "ok.workspace"));
    {
        testing::FileSizeLimit limit(64);
        const std::vector<Project> big{{std::string(200, 'n'), {}}};
        const auto failed = write_project_workspace(big, target);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(project_error_text(failed.error()).starts_with("project workspace I/O failed: "));
    }
    EXPECT_EQ(testing::read_file_bytes(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary left
}

// The file text is the part below the workspace file's folder, compared component by component,
// whatever separators the paths repeat; otherwise the whole path.
TEST(ProjectWorkspace, FileTextsAreRelativeOnlyBelowTheWorkspaceFolder) {
    const struct {
        const char* target;
        std::string file;
        std::string written;
    } cases[] = {
        {"/w/ws.xml", "/w/a/b.txt", "a/b.txt"},
        {"/w/v/ws.xml", "/w/v/a.txt", "a.txt"},
        {"/w/v/ws.xml", "/w/a.txt", "/w/a.txt"},
        {"/w/ws.xml", "/wx/b.txt", "/wx/b.txt"},
        {"/w/ws.xml", "/w", "/w"},
        {"/w/ws.xml", "w/a.txt", "w/a.txt"},
        {"/w/ws.xml", "/w/./a.txt", "./a.txt"},
        {"/w/ws.xml", "/w/a/", "a/"},
        {"/w/ws.xml", "/w//a.txt", "a.txt"},
        {"/w/ws.xml", "/w/sub//x.txt", "sub/x.txt"},
        {"/w/ws.xml", "/w/a//", "a/"},
        {"/w/ws.xml", "//w/a.txt", "a.txt"},
        {"//w/ws.xml", "/w/a.txt", "a.txt"},
        {"/ws.xml", "/a/b.txt", "a/b.txt"},
        {"/ws.xml", "//a.txt", "a.txt"},
        {"/ws.xml", "/", "/"},
        {"ws.xml", "/a.txt", "/a.txt"},
        {"ws.xml", "a.txt", "a.txt"},
        {"rel/ws.xml", "rel/a.txt", "a.txt"},
        {"rel/ws.xml", "/rel/a.txt", "/rel/a.txt"},
        {"/w/ws.xml", "/w/é & <x>.txt", "é &amp; &lt;x&gt;.txt"},
        {"/w/ws.xml", "/w/\xff'.txt", "\xEF\xBF\xBD&apos;.txt"},
        // Only an empty component after the folder: the whole path, as an empty name cannot be read.
        {"/w/ws.xml", "/w/", "/w/"},
        {"/w/ws.xml", "/w//", "/w//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.file);
        const auto text = project_workspace_text({{"p", {{ProjectFile{c.file}}}}}, c.target);
        ASSERT_TRUE(text) << project_error_text(text.error());
        EXPECT_EQ(*text, std::string(header) + "<NotepadPlus>\n  <Project name=\"p\">\n    <File name=\"" + c.written +
                             "\" />\n  </Project>\n</NotepadPlus>\n");
    }
}

TEST(ProjectWorkspace, LoadingAndWritingGiveBackTheSameBytes) {
    ScratchDir dir;
    std::string text = std::string(header) + "<NotepadPlus>\n  <Project name=\"Tools &amp; &quot;more&quot;\">\n";
    text += "    <Folder name=\"é &lt;x&gt;\">\n      <Folder name=\"empty\">\n      </Folder>\n";
    for (int i = 0; i < 300; ++i) {
        text += fmt::format("      <File name=\"{}\" />\n", i % 3 == 0   ? fmt::format("src/f{}.c", i)
                                                            : i % 3 == 1 ? fmt::format("/abs/d{}/&apos;q&apos;.txt", i)
                                                                         : fmt::format("ü/{}", i));
    }
    text +=
        "    </Folder>\n  </Project>\n  <Project name=\"Second\">\n    <File name=\"top.txt\" />\n  </Project>\n"
        "</NotepadPlus>\n";
    const fs::path in = dir.write("in.workspace", text);
    const auto loaded = load_project_workspace(in);
    ASSERT_TRUE(loaded) << project_error_text(loaded.error());
    EXPECT_EQ(loaded->projects[0].items[0].folder()->children[1].file()->path, (dir / "src" / "f0.c").string());
    EXPECT_EQ(loaded->projects[0].items[0].folder()->children[2].file()->path, "/abs/d1/'q'.txt");
    const fs::path out = dir / "out.workspace";
    ASSERT_TRUE(write_project_workspace(loaded->projects, out));
    EXPECT_EQ(testing::read_file_bytes(out), text);
}

TEST(ProjectWorkspace, NamesAndEscaping) {
    EXPECT_EQ(validate_project_name("  Name \u3000"), "Name");
    EXPECT_FALSE(validate_project_name("a\u0085b"));
    EXPECT_EQ(escape_xml_text("a&<>\"'\x01é"), "a&amp;&lt;&gt;&quot;&apos;\x01é");
}

TEST(ProjectWorkspace, InspectReadWriteAndImport) {
    ScratchDir dir;
    dir.write("tree/z/inner.txt", "");
    dir.write("tree/b.txt", "");
    dir.write("tree/A.txt", "");
    const auto in = dir.write("in.workspace",
                              "<NotepadPlus><Project name=\"P\"><Folder name=\"F\">"
                              "<File name=\"x\\y.txt\"/></Folder></Project></NotepadPlus>");
    const auto read = testing::run_inspect(QM_INSPECT_BINARY, dir, {"project", "read", in.string()});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, fmt::format("{{\"kind\":\"project\",\"name\":\"P\",\"depth\":0}}\n"
                                    "{{\"kind\":\"folder\",\"name\":\"F\",\"depth\":1}}\n"
                                    "{{\"kind\":\"file\",\"path\":\"{}\",\"depth\":2}}\n",
                                    (dir / "x" / "y.txt").string()));
    const auto out = dir / "out.workspace";
    EXPECT_EQ(testing::run_inspect(QM_INSPECT_BINARY, dir, {"project", "write", in.string(), out.string()}).status, 0);
    EXPECT_EQ(testing::read_file_bytes(out), std::string(header) +
                                                 "<NotepadPlus>\n  <Project name=\"P\">\n    <Folder name=\"F\">\n"
                                                 "      <File name=\"x/y.txt\" />\n    </Folder>\n  </Project>\n"
                                                 "</NotepadPlus>\n");
    const auto imported = dir / "import.workspace";
    EXPECT_EQ(
        testing::run_inspect(QM_INSPECT_BINARY, dir, {"project", "import", (dir / "tree").string(), imported.string()})
            .status,
        0);
    EXPECT_EQ(testing::read_file_bytes(imported),
              std::string(header) +
                  "<NotepadPlus>\n  <Project name=\"Import\">\n    <Folder name=\"tree\">\n"
                  "      <Folder name=\"z\">\n        <File name=\"tree/z/inner.txt\" />\n      </Folder>\n"
                  "      <File name=\"tree/A.txt\" />\n      <File name=\"tree/b.txt\" />\n    </Folder>\n"
                  "  </Project>\n</NotepadPlus>\n");
    const auto bad = dir.write("bad.workspace", "<NotepadPlus><Project/></NotepadPlus>");
    const auto refused = testing::run_inspect(QM_INSPECT_BINARY, dir, {"project", "write", bad.string(), out.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "project workspace is invalid: Project element needs a name attribute\n");
}

}  // namespace
}  // namespace quillmark
