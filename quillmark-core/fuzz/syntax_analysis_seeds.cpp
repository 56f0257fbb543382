// Writes the syntax analysis's seed corpus into a folder: the forms of deep nesting that each
// language's grammar keeps state for, which the syntax tests analyse, each a file whose first byte
// is the language's place in the language list, as the fuzz target reads it. With --common, every
// language also gets the forms the tests give every language (a run of the corpus once leaves them
// to those tests): their openers nested, not left unclosed, which a fuzzer comes to by dropping the
// closers.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "deep_forms.hpp"
#include "quillmark/languages/language.hpp"

namespace {

// A file name of the form's name: letters and digits, every other run a dash.
std::string slug(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            out += c;
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmark;
    const bool with_common = argc == 3 && std::string_view(argv[2]) == "--common";
    if (argc != 2 && !with_common) {
        std::cerr << "usage: syntax_analysis_seeds FOLDER [--common]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The folder holds only the forms of this build.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto common =
        with_common ? testing::common_deep_forms(testing::Unclosed::no) : std::vector<testing::DeepForm>{};
    int written = 0;
    const auto languages = all_languages();
    for (std::size_t place = 0; place < languages.size(); ++place) {
        auto forms = testing::deep_forms_of(languages[place]);
        forms.insert(forms.end(), common.begin(), common.end());
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const auto path = folder / (std::string(language_serialised_name(languages[place])) + "-" +
                                        std::to_string(i) + "-" + slug(forms[i].name));
            std::ofstream out(path, std::ios::binary);
            out.put(static_cast<char>(place));
            out << forms[i].text;
            if (!out) {
                std::cerr << "cannot write " << path << "\n";
                return 1;
            }
            ++written;
        }
    }
    std::cout << "wrote " << written << " seeds\n";
    return 0;
}
