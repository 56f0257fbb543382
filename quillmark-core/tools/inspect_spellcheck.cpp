// qm-inspect spellcheck [--dictionary-folder DIR] FILE: checks FILE's UTF-8 text as the spell-check
// worker does, with the same dictionary lookup: one line per reported word in text order,
// {"start":S,"end":E,"word":W} (byte offsets, the word as written), then {"count":N,"status":TEXT}
// with the status bar's text. Without a loadable dictionary the unavailable text goes to stderr
// and the exit status is 1. DIR replaces the folders the dictionary is looked for in.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/spellcheck/spell_check.hpp"

namespace quillmark::inspect {

namespace {

int run_spellcheck(std::span<const std::string> arguments) {
    std::vector<std::filesystem::path> folders = SpellDictionary::default_folders();
    if (arguments.size() == 3 && arguments[0] == "--dictionary-folder") {
        folders = {arguments[1]};
        arguments = arguments.subspan(2);
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: qm-inspect spellcheck [--dictionary-folder DIR] FILE\n");
        return 2;
    }
    std::ifstream in(arguments[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qm-inspect spellcheck: cannot read %s\n", arguments[0].c_str());
        return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto dictionary = SpellDictionary::load(folders);
    if (!dictionary) {
        std::fprintf(stderr, "%s\n", dictionary.error().c_str());
        return 1;
    }
    const std::vector<MisspelledWord> words = check_spelling(Rope(bytes), *dictionary);
    // Invalid UTF-8 never reaches a word, so the words dump as they are.
    for (const MisspelledWord& word : words) {
        const nlohmann::ordered_json line{{"start", word.start}, {"end", word.end}, {"word", word.word}};
        std::printf("%s\n", line.dump().c_str());
    }
    const nlohmann::ordered_json total{{"count", words.size()}, {"status", spell_check_status_text(words.size())}};
    std::printf("%s\n", total.dump().c_str());
    return 0;
}

const bool registered = register_subcommand("spellcheck", "[--dictionary-folder DIR] FILE", run_spellcheck);

}  // namespace

}  // namespace quillmark::inspect
