// Compiles a regular expression with PCRE2 and walks its matches over UTF-8 text within fixed
// resource limits. compile() returns an object only if the pattern, its nesting and its compiled
// size are accepted, and that object owns the compiled code together with the match context that
// carries the limits. for_each_match() hands byte offsets to a callback, and first_match() is the
// same walk stopped at its first report. The width macro has to stand before the include of
// pcre2.h, because it selects the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "quillmark/languages/function_list_pattern.hpp"

#include <pcre2.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Bounds of one search: enough for ordinary rules, small enough that a catastrophic one such as
// (a+)+$ gives up within milliseconds.
constexpr std::uint32_t match_limit = 1'000'000;
constexpr std::uint32_t depth_limit = 10'000;
constexpr std::uint32_t heap_limit_kib = 16'384;

}  // namespace

// Owns both handles. The PCRE2 free functions accept null, so an Engine that was only partly
// filled can still be destroyed.
struct FunctionListPattern::Engine {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Engine() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

FunctionListPattern::FunctionListPattern(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
FunctionListPattern::~FunctionListPattern() = default;

std::unique_ptr<FunctionListPattern> FunctionListPattern::compile(std::string_view expression) {
    pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
    if (compile_context == nullptr) return nullptr;
    pcre2_set_parens_nest_limit(compile_context, function_list_nesting_limit);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets subjects contain malformed bytes without the search returning a
    // UTF error.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, compile_context);
    pcre2_compile_context_free(compile_context);
    if (code == nullptr) return nullptr;
    std::size_t size = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size) != 0 || size > function_list_compiled_size_limit) {
        pcre2_code_free(code);
        return nullptr;
    }
    // Once the engine holds the code, the early return below releases it through the destructor,
    // with no explicit free.
    auto engine = std::make_unique<Engine>();
    engine->code = code;
    engine->context = pcre2_match_context_create(nullptr);
    if (engine->context == nullptr) return nullptr;
    pcre2_set_match_limit(engine->context, match_limit);
    pcre2_set_depth_limit(engine->context, depth_limit);
    pcre2_set_heap_limit(engine->context, heap_limit_kib);
    return std::unique_ptr<FunctionListPattern>(new FunctionListPattern(std::move(engine)));
}

FunctionListPattern::SearchEnd FunctionListPattern::for_each_match(
    std::string_view subject, const std::function<bool(std::size_t, std::size_t)>& visit) const {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(engine_->code, nullptr);
    if (data == nullptr) return SearchEnd::limit_reached;
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::size_t from = 0;
    std::uint32_t options = 0;
    SearchEnd end = SearchEnd::finished;
    // The bound is inclusive so that an empty match at the very end, or in an empty subject, is
    // still found.
    while (from <= subject.size()) {
        const int rc = pcre2_match(engine_->code, bytes, subject.size(), from, options, data, engine_->context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (options == 0) break;
            // An empty match was found here before: move on by one character and search normally.
            options = 0;
            // With from at a two-byte character at offset 0, this gives 1 and the loop below moves
            // on to 2, so a search never starts inside a character.
            ++from;
            while (from < subject.size() && is_utf8_continuation(subject[from])) ++from;
            continue;
        }
        if (rc < 0) {
            end = SearchEnd::limit_reached;
            break;
        }
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        const std::size_t start = vector[0];
        const std::size_t stop = vector[1];
        if (!visit(start, stop)) {
            end = SearchEnd::stopped;
            break;
        }
        // For a* on "ba" the visits are (0,0), (1,2) and (2,2): the anchored retry at 0 fails,
        // which moves the search on to 1.
        from = stop;
        // After an empty match the next one may not be empty at the same place.
        options = start == stop ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        if (start == stop && from >= subject.size()) break;
    }
    pcre2_match_data_free(data);
    return end;
}

// Also empty when the search hit a limit, since the SearchEnd is discarded.
std::optional<std::pair<std::size_t, std::size_t>> FunctionListPattern::first_match(std::string_view subject) const {
    std::optional<std::pair<std::size_t, std::size_t>> found;
    (void)for_each_match(subject, [&](std::size_t start, std::size_t end) {
        found.emplace(start, end);
        return false;
    });
    return found;
}

}  // namespace quillmark
