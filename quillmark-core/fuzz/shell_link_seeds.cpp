// Writes the shortcut reader's seed corpus into a folder: the links the tests generate, one per
// form the reader knows, and the tests' hand-written hex fixtures as bytes.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "shell_link_builder.hpp"

namespace {

using quillmark::testing::build_shell_link;
using quillmark::testing::environment_block;
using quillmark::testing::read_hex_fixture;
using quillmark::testing::ShellLinkFields;

// Each name becomes the stem of an output file in main, so names must stay unique: a repeated one
// would overwrite the earlier seed.
std::vector<std::pair<std::string, ShellLinkFields>> generated_links() {
    // Applies the change to a default-constructed link, so an entry below spells out just the
    // fields in which it departs from the defaults.
    const auto with = [](auto change) {
        ShellLinkFields link;
        change(link);
        return link;
    };
    const auto local = [](ShellLinkFields& s) {
        s.local_base_path = u"C:\\Docs\\";
        s.common_path_suffix = u"notes.txt";
    };
    return {
        {"local_ansi", with(local)},
        {"local_unicode_info", with([&](ShellLinkFields& s) {
             local(s);
             s.link_info_unicode = true;
             s.arguments = u"/x";
         })},
        {"network", with([](ShellLinkFields& s) {
             s.network_name = u"\\\\srv\\share";
             s.common_path_suffix = u"a.txt";
             // The explicit length keeps all four bytes; without it the string would end at the
             // embedded zero and hold only \x04.
             s.id_list = std::string("\x04\x00\xAB\xCD", 4);
         })},
        {"relative_ansi_strings", with([](ShellLinkFields& s) {
             s.unicode_strings = false;
             s.relative_path = u"r\u00e9.txt";
             s.arguments = u"-v";
         })},
        {"forced_off_info", with([&](ShellLinkFields& s) {
             local(s);
             // The local path names notes.txt and the relative path other.txt, so the two sources
             // stay distinguishable in this seed.
             s.force_no_link_info = true;
             s.relative_path = u"other.txt";
         })},
        {"every_string_and_extra_data", with([](ShellLinkFields& s) {
             s.name = u"A name";
             s.relative_path = u"t.txt";
             s.working_dir = u"C:\\w";
             s.arguments = u"/x";
             s.icon_location = u"C:\\i.ico";
             s.extra_data = environment_block("%HOME%\\x");
         })},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: shell_link_seeds OUTPUT_FOLDER HEX_FIXTURE_FOLDER\n";
        return 2;
    }
    const std::filesystem::path output = argv[1];
    std::filesystem::create_directories(output);
    // Binary mode keeps the bytes free of newline translation, and truncation lets a rerun replace
    // earlier seeds. The temporary stream closes at the end of the statement.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(output / name, std::ios::binary | std::ios::trunc) << bytes;
    };
    for (const auto& [name, link] : generated_links()) write(name + ".lnk", build_shell_link(link).bytes);
    int hex_files = 0;
    // Runs after the generated links, so a fixture with the same stem wins: local_ansi.hex would
    // replace the generated local_ansi.lnk.
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
        if (entry.path().extension() != ".hex") continue;
        write(entry.path().stem().string() + ".lnk", read_hex_fixture(entry.path()));
        ++hex_files;
    }
    // A folder without fixtures fails the run with 1, as distinct from 2 for wrong usage; the
    // generated links are already written by then.
    if (hex_files == 0) {
        std::cerr << "shell_link_seeds: no .hex fixtures in " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
