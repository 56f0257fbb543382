// qm-inspect's udl import, completion import, completion at and syntax --settings, run as a
// program on files in the test's own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Runs the qm-inspect program through the shell and compares its exit status and output with exact
// text. Each test writes its input files into a temporary folder and passes their paths as
// arguments. The first test is a chain whose order matters: the settings file from the language
// import feeds the syntax call and the completion import, and the file written by the latter feeds
// the completion query.
struct Outcome {
    int status = 0;
    std::string out;
};

Outcome run(const std::string& arguments) {
    Outcome result;
    // Standard error is merged into standard output, so a failure message also lands in out.
    const std::string command = std::string(QM_INSPECT_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), n);
    // pclose waits for the program and returns an encoded wait status, from which the exit code is
    // taken. It comes after the reading loop, so the program can write all its output first.
    result.status = WEXITSTATUS(::pclose(pipe));
    return result;
}

class InspectUserLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time in separate folders.
        dir_ = std::filesystem::temp_directory_path() / ("qm-inspect-udl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed on.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::filesystem::path dir_;
};

TEST_F(InspectUserLanguages, ImportThenAnalyseAndComplete) {
    const std::string xml = write("bar.xml", R"(<r><UserLang name="Bar" ext="bar"><KeywordLists>
<Keywords name="Keywords1">let</Keywords><Keywords name="Comments">00#</Keywords></KeywordLists></UserLang>
<parser id="p" userDefinedLangName="Bar"><function mainExpr="fn \w+"><functionName><nameExpr expr="\w+$"/></functionName></function></parser></r>)");
    const std::string settings = (dir_ / "s.json").string();
    Outcome imported = run("udl import --out " + settings + " " + xml);
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.out, "Imported 1 user language: Bar\n");
    // Offsets count bytes from 0 and ends are exclusive: let is 0 to 3, the comment runs from 6 up
    // to the line break at 9, and go is 13 to 15.
    const std::string source = write("a.bar", "let x # c\nfn go\n");
    const Outcome syntax = run("syntax " + source + " --settings " + settings);
    EXPECT_EQ(syntax.status, 0);
    EXPECT_EQ(syntax.out,
              "{\"type\":\"language\",\"name\":\"user-defined\",\"user_language\":\"Bar\"}\n"
              "{\"type\":\"span\",\"start\":0,\"end\":3,\"kind\":\"keyword\"}\n"
              "{\"type\":\"span\",\"start\":6,\"end\":9,\"kind\":\"comment\"}\n"
              "{\"type\":\"symbol\",\"name\":\"go\",\"kind\":\"function\",\"start\":13,\"end\":15}\n");

    const std::string api = write("api.xml", R"xml(<AutoComplete><KeyWord name="lettuce"/><KeyWord name="length">
<Overload retVal=""><Param name="s"/></Overload></KeyWord></AutoComplete>)xml");
    const std::string with_api = (dir_ / "api.json").string();
    // Both names count as keywords, but only length has an overload and so counts as a function.
    EXPECT_EQ(run("completion import --language Bar --settings " + settings + " --out " + with_api + " " + api).out,
              "Imported 2 Bar API keywords (1 functions)\n");
    const std::string typed = write("t.bar", "length(le");
    // The caret at 9 is the end of the text. The prefix le starts at 7, just after the bracket,
    // and the open call to length gives the hint. The lower-case bar still finds Bar.
    EXPECT_EQ(run("completion at --language bar --settings " + with_api + " " + typed + " 9").out,
              "{\"prefix\":\"le\",\"start\":7,\"candidates\":[\"length\",\"lettuce\"],\"more\":false}\n"
              "{\"hint\":{\"name\":\"length\",\"signatures\":[\"length(s)\"],\"parameters\":[[\"s\"]],"
              "\"active_parameter\":0}}\n");
}

TEST_F(InspectUserLanguages, AFailedImportLeavesTheOutputUntouched) {
    const std::string out = write("out.json", "kept");
    // The root element is left unclosed, so parsing fails.
    const Outcome failed = run("udl import --out " + out + " " + write("bad.xml", "<r>"));
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.starts_with("UDL XML is invalid: ")) << failed.out;
    std::ifstream in(out);
    // The whole file is compared, so a truncated or partly written output would show.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "kept");
}

}  // namespace
