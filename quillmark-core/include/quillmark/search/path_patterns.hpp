// Path patterns of the file search: case-insensitive globs for the Filters text and the
// excluded folders ("*" and "?" never match "/", "**" spans folders, braces and bracket
// classes as usual), and `.gitignore` rules with git's own syntax, rooted at their folder.
// Both compile to linear-time expressions; paths are relative, joined with "/", UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}  // namespace re2

namespace quillmark {

// The expression of one glob, or why it is invalid.
[[nodiscard]] std::expected<std::string, std::string> build_file_glob(std::string_view pattern);

// Several compiled globs matched as one; matches when any does.
class GlobSet {
public:
    GlobSet() = default;
    // From expressions made by build_file_glob; fails when the set cannot be built.
    [[nodiscard]] static std::expected<GlobSet, std::string> build(const std::vector<std::string>& expressions);
    [[nodiscard]] bool matches(std::string_view path) const;
    // The same for a path of one component, a file or folder name.
    [[nodiscard]] bool matches_name(std::string_view name) const;
    [[nodiscard]] bool empty() const { return expression_ == nullptr; }

private:
    std::shared_ptr<const re2::RE2> expression_;
    bool matches_every_name_ = false;
};

enum class IgnoreVerdict : std::uint8_t { none, ignored, included };

struct GitignoreLineError {
    std::size_t line = 0;  // 1-based
    std::string reason;
};

// The rules of one `.gitignore` file. Within it the last matching rule decides.
class GitignoreRules {
public:
    GitignoreRules();
    ~GitignoreRules();
    GitignoreRules(GitignoreRules&&) noexcept;
    GitignoreRules& operator=(GitignoreRules&&) noexcept;

    struct Built;
    // Lines that do not compile are reported and hold no rule; the whole fails only when the
    // matcher cannot be built.
    [[nodiscard]] static std::expected<Built, std::string> compile(const std::vector<std::string_view>& lines);

    // path is relative to the rules' folder.
    [[nodiscard]] IgnoreVerdict verdict(std::string_view path, bool is_folder) const;
    [[nodiscard]] bool empty() const { return rules_.empty(); }

private:
    struct Rule {
        bool negated = false;
        bool folder_only = false;
    };
    struct RuleSet;
    std::vector<Rule> rules_;
    std::unique_ptr<RuleSet> set_;
};

struct GitignoreRules::Built {
    GitignoreRules rules;
    std::vector<GitignoreLineError> errors;
};

}  // namespace quillmark
