// The variables of an external command ("$(NAME)", "$$(" for a literal "$("), the argument line
// turned into arguments without any chance of injection, and the plan that a run starts from.
// Values are inserted as literal text: the argument template is tokenised first and each value
// joins its token as it is, so blanks, quotes and backslashes in a path never split, close a
// quote or escape anything.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/external_command.hpp"

namespace quillmark {

struct CommandVariableContext {
    std::optional<std::filesystem::path> document_path;  // none for no document or an untitled one
    std::optional<std::filesystem::path> workspace_root;
    std::size_t caret_line = 1;    // 1-based
    std::size_t caret_column = 1;  // 1 plus the characters before the caret on its line
};

// The context of a document among the workspace roots: the first root that holds the document
// (component by component), else the first root. Line and column 0 count as 1.
[[nodiscard]] CommandVariableContext command_variable_context(const std::optional<std::filesystem::path>& document,
                                                              std::span<const std::filesystem::path> workspace_roots,
                                                              std::size_t caret_line, std::size_t caret_column);

// The document path, or UnavailableVariable for `name`.
[[nodiscard]] std::expected<std::filesystem::path, ExternalCommandError> require_document_path(
    const CommandVariableContext& context, std::string_view name);

// The template with every variable replaced; a path that is not UTF-8 text is unavailable
// rather than passed on mangled.
[[nodiscard]] std::expected<std::string, ExternalCommandError> expand_command_variables(
    std::string_view text, const CommandVariableContext& context);

// The argument template split by the rules of `split_command_arguments` with the variables
// recognised in the raw template, in any quote state, and each value added to its argument as
// literal text. An argument that is only a variable is one argument, even when empty.
[[nodiscard]] std::expected<std::vector<std::string>, ExternalCommandError> expand_command_arguments(
    std::string_view text, const CommandVariableContext& context);

// The first fault of the command's templates (program, arguments, working folder) that no
// editor state can mend: an unclosed variable or a name that is none of the variables.
[[nodiscard]] std::optional<ExternalCommandError> command_template_fault(const ExternalCommand& command);

struct ExternalCommandPlan {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> working_directory;  // none: the editor's own folder
    bool capture = false;
    bool operator==(const ExternalCommandPlan&) const = default;
};

// Normalises, expands and splits: what a confirmed run starts. The working folder is the
// command's own, else the document's folder, else the workspace root.
[[nodiscard]] std::expected<ExternalCommandPlan, ExternalCommandError> plan_external_command(
    const ExternalCommand& command, const CommandVariableContext& context);

// The text unchanged when it is not empty and holds no white space, else in double quotes with
// inner double quotes escaped by a backslash.
[[nodiscard]] std::string quote_command_part(std::string_view text);
[[nodiscard]] std::string external_command_confirmation_title(const ExternalCommandPlan& plan);
[[nodiscard]] std::string external_command_confirmation_text(const ExternalCommandPlan& plan);
// "External command is invalid: …"
[[nodiscard]] std::string invalid_external_command_text(const ExternalCommandError& error);

}  // namespace quillmark
