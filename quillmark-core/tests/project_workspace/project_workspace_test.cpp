// The project-workspace reader and writer on real files: exact bytes written, hostile input
// refused with its text, limits in both directions, and a refused or failed write that leaves
// the target as it was.
#include "quillmark/project_workspace/project_workspace.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <fmt/format.h>

#include "file_faults.hpp"
#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The first line of every text the writer is expected to produce. The reader does not need it:
// most documents below start directly with the root element.
constexpr std::string_view header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Folds success and failure into one string, so a table can hold accepted and refused documents in
// the same column.
std::string error_of(const fs::path& file) {
    const auto loaded = load_project_workspace(file);
    return loaded ? "loaded" : project_error_text(loaded.error());
}

ProjectItem folder(std::string name, std::vector<ProjectItem> children = {}) {
    return {ProjectFolder{std::move(name), std::move(children)}};
}
ProjectItem file(const fs::path& path) { return {ProjectFile{path.native()}}; }

// Builds one project with the given number of folders inside each other, the innermost one empty,
// to test the depth limit from both sides.
std::string nested_folders(std::size_t levels) {
    std::string text = "<NotepadPlus><Project name=\"p\">";
    for (std::size_t i = 0; i < levels; ++i) text += "<Folder name=\"f\">";
    for (std::size_t i = 0; i < levels; ++i) text += "</Folder>";
    return text + "</Project></NotepadPlus>";
}

TEST(ProjectWorkspace, WritesTheExactLinesAndReadsThemBack) {
    ScratchDir dir;
    const fs::path target = dir / "w.workspace";
    // A workspace without projects still gets a root element with separate opening and closing
    // tags.
    ASSERT_TRUE(write_project_workspace({}, target));
    EXPECT_EQ(testing::read_file_bytes(target), std::string(header) + "<NotepadPlus>\n</NotepadPlus>\n");

    // Covers an empty project, a name with all five escaped characters, an empty folder inside a
    // folder, and files both below and outside the workspace folder.
    const std::vector<Project> projects{
        {"Empty", {}},
        {"A \"q\" & <b> 'x'",
         {folder("src", {file(dir / "src" / "main.c"), folder("none")}), file("/elsewhere/x.txt"),
          file(dir / "top.txt")}},
    };
    ASSERT_TRUE(write_project_workspace(projects, target));
    // Each level is indented by two spaces. Projects and folders keep a closing tag on its own
    // line even when empty, while files close themselves. src/main.c and top.txt lose the scratch
    // folder's path, but /elsewhere/x.txt lies outside it and stays whole.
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
    // Reading undoes both changes: references become characters again and relative names are
    // joined to the folder of the file. A freshly loaded workspace has nothing to save, so it is
    // not dirty.
    const auto loaded = load_project_workspace(target);
    ASSERT_TRUE(loaded) << project_error_text(loaded.error());
    EXPECT_EQ(loaded->path, target);
    EXPECT_FALSE(loaded->dirty);
    ASSERT_EQ(loaded->projects.size(), 2u);
    EXPECT_EQ(loaded->projects[1].name, "A \"q\" & <b> 'x'");
    const auto& items = loaded->projects[1].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].folder()->children[0].file()->path(), dir / "src" / "main.c");
    EXPECT_EQ(items[1].file()->path(), "/elsewhere/x.txt");
    EXPECT_EQ(items[2].file()->path(), dir / "top.txt");
}

TEST(ProjectWorkspace, ReaderRulesAndRefusals) {
    ScratchDir dir;
    // Names are checked after references are decoded, so a tab written as &#9; is refused like a
    // typed one. The last row is used again below as cases[11]; a row added before it shifts that
    // index.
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
    // Only the start is compared, since the detail after it is not fixed by this test.
    EXPECT_TRUE(error_of(dir.write("bad.xml", "<NotepadPlus>")).starts_with("project workspace XML is invalid: "));
    EXPECT_TRUE(error_of(dir / "missing.xml").starts_with("project workspace I/O failed: "));
    // Project 0 is " p ", not the one inside Other, because an unknown element is skipped with all
    // it contains. The project name is trimmed to "p", but a file name of one blank is kept, as it
    // is part of a path.
    const auto kept = load_project_workspace(dir.write("ok.xml", cases[11].text));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->projects[0].name, "p");
    EXPECT_EQ(kept->projects[0].items[0].file()->path(), dir / " ");
}

// The loaded tree written out as "folder[child child] file", with the workspace folder as "~".
std::string outline(const std::vector<ProjectItem>& items, const std::string& folder) {
    std::string text;
    for (const ProjectItem& item : items) {
        // Puts a blank between items but not before the first, so an empty folder prints as
        // "none[]".
        if (!text.empty()) text += ' ';
        if (const ProjectFolder* inner = item.folder()) {
            // Recurses with the same workspace folder, so files at any depth are shortened alike:
            // folder f with file 1 prints as "f[~/1]".
            text += inner->name + "[" + outline(inner->children, folder) + "]";
        } else if (item.file()->path().starts_with(folder + "/")) {
            // The test above includes the slash, so a neighbour such as /wx is not taken for
            // something inside /w. The slash stays in the output: /w/a.txt prints as "~/a.txt".
            text += "~";
            text += item.file()->path().substr(folder.size());
        } else {
            text += item.file()->path();
        }
    }
    return text;
}

// How element names, the name attribute, references and separators become the tree, and where
// nesting and order are kept across folders.
TEST(ProjectWorkspace, ElementsAndFileNamesBecomeTheTree) {
    ScratchDir dir;
    // References are decoded before separators are converted, so &#92;abs turns into /abs and
    // counts as absolute. C:\d\e gets no special treatment as a drive and is joined to the folder
    // as C:/d/e. Attribute names must match exactly, whereas element names are compared without
    // their prefix: y:z:Folder is a Folder.
    const struct {
        const char* name;
        std::string items;  // the elements inside one project
        std::string tree;   // the outline, or the error text
    } cases[] = {
        {"relative and absolute", "<File name=\"a.txt\"/><File name=\"/x/b.txt\"/>", "~/a.txt /x/b.txt"},
        {"backslashes become separators",
         "<File name=\"a\\b\\c.txt\"/><File name=\"\\x\\y\"/><File name=\"C:\\d\\e\"/><File name=\"\\\"/>",
         "~/a/b/c.txt /x/y ~/C:/d/e /"},
        {"references decoded first",
         "<File name=\"a&amp;b&#92;c&#x5C;d\"/><File name=\"&#92;abs\"/><File name=\"&lt;&gt;&quot;&apos;\"/>",
         "~/a&b/c/d /abs ~/<>\"'"},
        {"name attribute not first",
         "<File nam=\"x\" name=\"a\"/><File namex=\"x\" name=\"b\"/><File Name=\"x\" name=\"c\"/>"
         "<Folder other=\"x\" name=\"d\"/>",
         "~/a ~/b ~/c d[]"},
        {"only a look-alike attribute", "<File Name=\"a\"/>",
         "project workspace is invalid: File element needs a name attribute"},
        {"folder with a look-alike attribute", "<Folder names=\"a\"/>",
         "project workspace is invalid: Folder element needs a name attribute"},
        {"empty file name after others", "<File name=\"a\"/><File name=\"\"/>",
         "project workspace is invalid: File name cannot be empty"},
        {"blank folder name", "<Folder name=\"&#32;\"/>",
         "project or folder name cannot be empty or contain control characters"},
        {"prefixed and look-alike elements",
         "<x:File name=\"a\"/><y:z:Folder name=\"f\"><File name=\"b\"/></y:z:Folder><Files name=\"c\"/>"
         "<Fil name=\"d\"/><file name=\"e\"/><FileX/><Folde/>",
         "~/a f[~/b]"},
        {"text, comments and CDATA between elements",
         "text<File name=\"a\"/><!-- c --><![CDATA[<File name=\"no\"/>]]><File name=\"b\"/>", "~/a ~/b"},
        {"processing instructions named like elements",
         "<?File name=\"no\"?><File name=\"a\"/><?Folder name=\"no\"?><?x:File?>", "~/a"},
        {"order kept across nested folders",
         "<File name=\"1\"/><Folder name=\"a\"><File name=\"2\"/><Folder name=\"b\"><File name=\"3\"/>"
         "<Folder name=\"c\"/></Folder><File name=\"4\"/></Folder><File name=\"5\"/>"
         "<Folder name=\"d\"><File name=\"6\"/></Folder>",
         "~/1 a[~/2 b[~/3 c[]] ~/4] ~/5 d[~/6]"},
        {"unknown elements and their contents skipped",
         "<Other><File name=\"no\"/></Other><Folder name=\"a\"><Other/><File name=\"1\"/></Folder>", "a[~/1]"},
        {"refusal inside a later folder",
         "<Folder name=\"a\"><File name=\"1\"/></Folder><Folder name=\"b\"><File/></Folder>",
         "project workspace is invalid: File element needs a name attribute"},
    };
    // Passed to outline so that the expected trees can be written without the scratch folder's
    // changing path.
    const std::string folder = dir.path().native();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            dir.write("case.xml", "<NotepadPlus><Project name=\"p\">" + c.items + "</Project></NotepadPlus>");
        const auto loaded = load_project_workspace(file);
        // at(0) throws if a document loads without its project, where an index operator would read
        // past the end.
        EXPECT_EQ(loaded ? outline(loaded->projects.at(0).items, folder) : project_error_text(loaded.error()), c.tree);
    }
}

// The workspace folder's own text is kept as it is, backslashes included, whatever the document
// holds; names joined to a long folder take more room than the whole document.
TEST(ProjectWorkspace, RelativeNamesJoinTheFolderAsItIs) {
    ScratchDir dir;
    // Two parts of 200 characters are used because common file systems limit one name to 255
    // bytes. With "x/" and the slash between them, the folder part is 403 characters long.
    const std::string long_folder = "x/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    std::string many_files, many_tree;
    // Each element takes 17 or 18 bytes, so the document stays below 1 KB. The 40 joined paths
    // need more than 40 * 403 = 16,120 bytes, so room for them cannot be judged from the
    // document's size.
    for (int i = 0; i < 40; ++i) {
        many_files += fmt::format("<File name=\"f{}\"/>", i);
        many_tree += fmt::format("{}~/f{}", i == 0 ? "" : " ", i);
    }
    // On Linux "a\b" is a single folder name. Turning its backslash into a slash would point the
    // files at a different place, so only the names read from File elements are converted. The
    // third row shows that a virtual folder's name keeps its backslash too.
    const struct {
        const char* name;
        std::string folder;  // below the scratch folder
        std::string items;
        std::string tree;
    } cases[] = {
        {"a backslash in the folder only", "a\\b", "<File name=\"x\"/>", "~/x"},
        {"backslashes in the folder and the names", "a\\b", "<File name=\"x\\y\"/><File name=\"\\z\"/>", "~/x/y /z"},
        {"a backslash elsewhere in the document", "a\\b", "<Folder name=\"\\\"><File name=\"x\"/></Folder>", "\\[~/x]"},
        {"a backslash as a reference", "a\\b", "<File name=\"x&#92;y\"/><File name=\"z\"/>", "~/x/y ~/z"},
        {"longer than the document", long_folder, many_files, many_tree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(c.folder + "/case.xml",
                                        "<NotepadPlus><Project name=\"p\">" + c.items + "</Project></NotepadPlus>");
        const auto loaded = load_project_workspace(file);
        ASSERT_TRUE(loaded) << project_error_text(loaded.error());
        // The folder is taken from the written file and not from the table, so "~" stands for the
        // whole path above the document, scratch folder included.
        EXPECT_EQ(outline(loaded->projects.at(0).items, file.parent_path().native()), c.tree);
    }
}

// A loaded workspace's paths are shared by its files: every copy keeps them after the workspace
// is gone, on any thread, items moved to another workspace keep theirs, and a path set on one
// copy, or below a copied folder, is that copy's alone.
TEST(ProjectWorkspace, LoadedPathsStayWithEveryCopy) {
    ScratchDir dir;
    const fs::path target = dir.write("w.xml",
                                      "<NotepadPlus><Project name=\"a\"><File name=\"1\"/><Folder name=\"f\">"
                                      "<File name=\"/abs/2\"/></Folder></Project><Project name=\"b\">"
                                      "<File name=\"3\"/></Project></NotepadPlus>");
    const std::string folder = dir.path().native();
    // Held in an optional so that the workspace can be destroyed in the middle of the test while
    // its copies live on.
    auto loaded = std::make_optional(load_project_workspace(target).value());
    // Copies are taken at three levels: one file, one folder and the whole project list. The list
    // has to be copied before the move below, which empties the second project's item.
    const ProjectFile file_copy = *loaded->projects[0].items[0].file();
    const ProjectItem folder_copy = loaded->projects[0].items[1];
    const std::vector<Project> projects_copy = loaded->projects;
    std::vector<Project> other{{"c", {}}};
    // From here on the moved-from item in the loaded workspace is not read again. The new project
    // mixes it with a file that has its own path and with two plain copies.
    other[0].items.push_back(std::move(loaded->projects[1].items[0]));
    other[0].items.push_back({ProjectFile{"/own"}});
    other[0].items.push_back(loaded->projects[0].items[0]);
    other[0].items.push_back(loaded->projects[0].items[1]);
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // the strings do not move.
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // The items are copied into the closure here, on the main thread, before the reset. seen
        // and folder are taken by reference and outlive the threads, which are joined below.
        threads.emplace_back([items = loaded->projects[0].items, &seen, &folder, t] {
            for (int round = 0; round < 200; ++round) {
                // Copying and dropping the items 200 times in four threads puts load on whatever
                // the copies share. Only the last round keeps a result.
                const std::vector<ProjectItem> copy = items;
                if (round == 199) seen[t] = outline(copy, folder);
            }
        });
    }
    // Done while the threads may still be copying, so the workspace can go away in the middle of
    // their work.
    loaded.reset();
    // The joins come before seen is read; without them the checks would race with the threads'
    // writes.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& outlined : seen) EXPECT_EQ(outlined, "~/1 f[/abs/2]");
    EXPECT_EQ(file_copy.path(), folder + "/1");
    EXPECT_EQ(outline({folder_copy}, folder), "f[/abs/2]");
    EXPECT_EQ(outline(projects_copy[0].items, folder) + " | " + outline(projects_copy[1].items, folder),
              "~/1 f[/abs/2] | ~/3");
    EXPECT_EQ(outline(other[0].items, folder), "~/3 /own ~/1 f[/abs/2]");

    ProjectFile edited = file_copy;
    // Removing the folder from folder + "/1" leaves "/1". The new path is made from the old one,
    // so setting it must not lose the text it is built from.
    edited.set_path(edited.path().substr(folder.size()));  // from its own text
    ProjectFile assigned;
    // assigned takes the path edited has at this moment. The later change to edited must not reach
    // it, so it still reads "/1" below.
    assigned = edited;
    edited.set_path("/x/new");
    // A folder copy has to be independent all the way down. Its name, a file's path and the number
    // of children are changed, and folder_copy and projects_copy are then checked to be as before.
    ProjectItem folder_edit = folder_copy;
    folder_edit.folder()->name = "g";
    folder_edit.folder()->children[0].file()->set_path("/changed");
    folder_edit.folder()->children.push_back({ProjectFile{"/added"}});
    EXPECT_EQ(edited.path(), "/x/new");
    EXPECT_EQ(assigned.path(), "/1");
    EXPECT_EQ(file_copy.path(), folder + "/1");
    EXPECT_EQ(outline({folder_edit}, folder), "g[/changed /added]");
    EXPECT_EQ(outline({folder_copy}, folder), "f[/abs/2]");
    EXPECT_EQ(outline(projects_copy[0].items, folder), "~/1 f[/abs/2]");
    EXPECT_EQ(ProjectFile().path(), "");
    EXPECT_EQ(ProjectFile("").path(), "");
}

// Files and folders count as entries with the projects, in one project or spread over folders,
// and the deepest allowed folder still holds files.
TEST(ProjectWorkspace, EntriesInsideProjectsCountTowardsTheLimits) {
    ScratchDir dir;
    // The backslash in every name makes the reader convert separators throughout a large document;
    // the first and last paths are checked for it below.
    const auto files = [](std::uint64_t count) {
        std::string text;
        for (std::uint64_t i = 0; i < count; ++i) text += fmt::format("<File name=\"d\\f{}\"/>", i);
        return text;
    };
    const auto workspace = [](const std::string& items) {
        return "<NotepadPlus><Project name=\"p\">" + items + "</Project></NotepadPlus>";
    };
    const std::uint64_t limit = project_workspace_max_entries;
    // Folder a holds 49,998 files. With the project, the two folders and 49,999 files in b that
    // makes exactly 100,000 entries; one more file in b passes the limit. The folder stays open
    // here so that each case can add its own files and close it.
    const std::string nested = "<Folder name=\"a\">" + files(limit / 2 - 2) + "</Folder><Folder name=\"b\">";
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"files up to the limit", workspace(files(limit - 1)), "loaded"},
        {"one file more", workspace(files(limit)), "project workspace exceeds 100000 projects and entries"},
        {"folders up to the limit", workspace(nested + files(limit / 2 - 1) + "</Folder>"), "loaded"},
        {"one file more in a folder", workspace(nested + files(limit / 2) + "</Folder>"),
         "project workspace exceeds 100000 projects and entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(dir.write("case.xml", c.text)), c.error);
    }
    // Loads the full document again to look at its contents. The project itself takes one entry,
    // which leaves 99,999 files, numbered f0 to f99998.
    const auto loaded = load_project_workspace(dir.write("full.xml", cases[0].text));
    ASSERT_TRUE(loaded);
    const auto& items = loaded->projects[0].items;
    ASSERT_EQ(items.size(), limit - 1);
    EXPECT_EQ(items.front().file()->path(), (dir / "d/f0").native());
    EXPECT_EQ(items.back().file()->path(), (dir / fmt::format("d/f{}", limit - 2)).native());

    std::string deep = "<NotepadPlus><Project name=\"p\">";
    // The folders are named 0 to 63, so the walk below can tell at which level it stands.
    for (std::size_t i = 0; i < project_workspace_max_depth; ++i) deep += fmt::format("<Folder name=\"{}\">", i);
    deep += "<File name=\"\\x\"/>";
    // After each closing tag a file y follows in the parent. Every level above the deepest thus
    // holds a folder and then a file, which shows that the reader returns to the right list when a
    // folder ends.
    for (std::size_t i = 0; i < project_workspace_max_depth; ++i) deep += "</Folder><File name=\"y\"/>";
    const auto deepest = load_project_workspace(dir.write("deep.xml", deep + "</Project></NotepadPlus>"));
    ASSERT_TRUE(deepest) << project_error_text(deepest.error());
    // Steps down one level per round by pointing at the children of the first item. The size check
    // is fatal because the lines after it index into the list.
    const std::vector<ProjectItem>* level = &deepest->projects[0].items;
    for (std::size_t i = 0; i < project_workspace_max_depth; ++i) {
        ASSERT_EQ(level->size(), 2u);
        EXPECT_EQ((*level)[0].folder()->name, std::to_string(i));
        EXPECT_EQ((*level)[1].file()->path(), (dir / "y").native());
        level = &(*level)[0].folder()->children;
    }
    // The deepest folder holds only the file written as \x, which is absolute once its backslash
    // is converted.
    ASSERT_EQ(level->size(), 1u);
    EXPECT_EQ(level->front().file()->path(), "/x");
}

TEST(ProjectWorkspace, SizeAndEntryLimitsHoldAtTheirEdges) {
    ScratchDir dir;
    std::string text = "<NotepadPlus></NotepadPlus>";
    // Blanks after the root element pad the document to exactly 8,388,608 bytes. They are valid
    // XML, so the next document differs only by the one byte that is too many.
    text += std::string(project_workspace_max_bytes - text.size(), ' ');
    EXPECT_EQ(error_of(dir.write("exact.xml", text)), "loaded");
    EXPECT_EQ(error_of(dir.write("over.xml", text + " ")), "project workspace exceeds 8388608 bytes");

    std::string many = "<NotepadPlus>";
    // Each element has 19 bytes, so 100,000 of them come to about 1.9 MB. That is well below the
    // byte limit, and the refusal below can only come from the number of entries.
    for (std::uint64_t i = 0; i < project_workspace_max_entries; ++i) many += "<Project name=\"p\"/>";
    EXPECT_EQ(error_of(dir.write("many.xml", many + "</NotepadPlus>")), "loaded");
    EXPECT_EQ(error_of(dir.write("more.xml", many + "<Project name=\"p\"/></NotepadPlus>")),
              "project workspace exceeds 100000 projects and entries");
}

TEST(ProjectWorkspace, WriterRefusesWhatTheReaderWouldNotReadBackAndKeepsTheTarget) {
    ScratchDir dir;
    const fs::path target = dir.write("w.workspace", "old");
    std::vector<ProjectItem> deep;
    // Points at the innermost folder so far. It stays valid because only that folder's own list
    // grows; the lists that hold it and its parents are not touched again.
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
    // Each row would come back changed or be refused on reading: " p" would be trimmed, and a
    // backslash in /a\b.txt would turn into a separator. The rows hold their own copy of deep, so
    // clearing the original later does not affect them.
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
    // Leaves a single empty folder, which is written to a second file to show that the depth was
    // the reason for the refusal.
    deep.front().folder()->children.clear();
    EXPECT_TRUE(write_project_workspace({{"p", deep}}, dir / "ok.workspace"));
    {
        // The 200-character project name alone passes the 64 bytes, so this write starts and then
        // fails, unlike the refusals above. The limit ends with the block.
        testing::FileSizeLimit limit(64);
        const std::vector<Project> big{{std::string(200, 'n'), {}}};
        const auto failed = write_project_workspace(big, target);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(project_error_text(failed.error()).starts_with("project workspace I/O failed: "));
    }
    EXPECT_EQ(testing::read_file_bytes(target), "old");
    // The two entries are w.workspace and ok.workspace.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary left
}

// The file text is the part below the workspace file's folder, compared component by component,
// whatever separators the paths repeat; otherwise the whole path.
TEST(ProjectWorkspace, FileTextsAreRelativeOnlyBelowTheWorkspaceFolder) {
    // /wx/b.txt shares letters with /w but not a whole component, so it is written in full.
    // Repeated slashes count as one, also at the start, while a "." component is kept. A relative
    // and an absolute path do not match, even with the same names: rel/ws.xml does not shorten
    // /rel/a.txt. A byte that is not UTF-8 is written as U+FFFD.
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
        // Only the text is built, so none of these paths has to exist; the target serves just to
        // find the workspace folder.
        const auto text = project_workspace_text({{"p", {{ProjectFile{c.file}}}}}, c.target);
        ASSERT_TRUE(text) << project_error_text(text.error());
        EXPECT_EQ(*text, std::string(header) + "<NotepadPlus>\n  <Project name=\"p\">\n    <File name=\"" + c.written +
                             "\" />\n  </Project>\n</NotepadPlus>\n");
    }
}

TEST(ProjectWorkspace, LoadingAndWritingGiveBackTheSameBytes) {
    ScratchDir dir;
    // The input has to be in the writer's own form, with its indentation, references and line
    // ends, as any other valid layout would come back with different bytes.
    std::string text = std::string(header) + "<NotepadPlus>\n  <Project name=\"Tools &amp; &quot;more&quot;\">\n";
    text += "    <Folder name=\"é &lt;x&gt;\">\n      <Folder name=\"empty\">\n      </Folder>\n";
    for (int i = 0; i < 300; ++i) {
        // Takes turns between a relative path, an absolute one with references and a relative one
        // that is not ASCII, so neighbouring files need different treatment.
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
    // The folder "empty" is child 0, so file 0 is child 1 and file 1 is child 2.
    EXPECT_EQ(loaded->projects[0].items[0].folder()->children[1].file()->path(), (dir / "src" / "f0.c").string());
    EXPECT_EQ(loaded->projects[0].items[0].folder()->children[2].file()->path(), "/abs/d1/'q'.txt");
    // Written beside the input on purpose: from another folder the relative names would come out
    // differently.
    const fs::path out = dir / "out.workspace";
    ASSERT_TRUE(write_project_workspace(loaded->projects, out));
    EXPECT_EQ(testing::read_file_bytes(out), text);
}

TEST(ProjectWorkspace, NamesAndEscaping) {
    // Returns the name without the blanks around it, and the ideographic space U+3000 counts as
    // one. A control character inside the name is not removed but makes the whole name invalid.
    EXPECT_EQ(validate_project_name("  Name \u3000"), "Name");
    EXPECT_FALSE(validate_project_name("a\u0085b"));
    // Only the five XML characters are replaced. \x01 passes through unchanged, so keeping control
    // characters out is left to the checks on names and paths.
    EXPECT_EQ(escape_xml_text("a&<>\"'\x01é"), "a&amp;&lt;&gt;&quot;&apos;\x01é");
}

// Runs the same reader, writer and importer through the inspect program, where results arrive as
// output lines, files and an exit status.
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
    // One JSON object per node in tree order, with depth 0 for a project. The file is shown with
    // its full path, already joined to the folder and with the backslash converted.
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
    // The import is wrapped in a project named "Import". The workspace file lies beside the tree
    // folder, so file names begin with "tree/", and the order is that of the importer: the folder
    // z, then A.txt, then b.txt.
    EXPECT_EQ(testing::read_file_bytes(imported),
              std::string(header) +
                  "<NotepadPlus>\n  <Project name=\"Import\">\n    <Folder name=\"tree\">\n"
                  "      <Folder name=\"z\">\n        <File name=\"tree/z/inner.txt\" />\n      </Folder>\n"
                  "      <File name=\"tree/A.txt\" />\n      <File name=\"tree/b.txt\" />\n    </Folder>\n"
                  "  </Project>\n</NotepadPlus>\n");
    const auto bad = dir.write("bad.workspace", "<NotepadPlus><Project/></NotepadPlus>");
    const auto refused = testing::run_inspect(QM_INSPECT_BINARY, dir, {"project", "write", bad.string(), out.string()});
    // A document that cannot be read ends the command with status 1 and the plain error text on
    // the error stream.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "project workspace is invalid: Project element needs a name attribute\n");
}

}  // namespace
}  // namespace quillmark
