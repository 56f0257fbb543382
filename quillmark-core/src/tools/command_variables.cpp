/*
 * Expands the $(NAME) variables in a saved command and builds the plan that is run, along with the
 * text that asks the user to confirm it. scan_template walks a template once and hands literal
 * text and variable values to separate callbacks; one pair joins them into a string, the other
 * feeds ArgumentTokenizer, which splits arguments. Because values bypass the splitting rules, a
 * file name with blanks or quotes stays inside one argument. Values come from a
 * CommandVariableContext, and the first error ends the work and is returned, so no partial plan
 * gets out.
 */
#include "quillmark/tools/command_variables.hpp"

#include <fmt/format.h>

#include <array>
#include <functional>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using Kind = ExternalCommandError::Kind;

// For a variable that exists but has no usable value now, as opposed to no_such_variable for an
// unknown name.
ExternalCommandError unavailable(std::string_view name) {
    return ExternalCommandError{Kind::unavailable_variable, std::string(name)};
}

// Compares whole path components, not characters: "/work/app" holds "/work/app/x" but not
// "/work/apple/x". It looks only at the spelling, so links and ".." are not resolved, and a path
// holds itself.
bool holds(const std::filesystem::path& root, const std::filesystem::path& path) {
    auto inside = path.begin();
    for (const auto& part : root) {
        if (part.empty()) continue;  // a trailing separator adds an empty last component
        if (inside == path.end() || *inside != part) return false;
        ++inside;
    }
    return true;
}

// A path's bytes as a value; one that is not UTF-8 is refused instead of mangled.
std::expected<std::string, ExternalCommandError> path_value(const std::filesystem::path& path, std::string_view name) {
    std::string text = path.native();
    if (!is_valid_utf8(text)) return std::unexpected(unavailable(name));
    return text;
}

// Cuts at the last dot: "archive.tar.gz" gives "archive.tar" here and "gz" in ext_part. A dot in
// first place starts a hidden file's name, so ".profile" is all name and has no extension. The
// result is a view into the argument, which must outlive it.
std::string_view name_part(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

std::string_view ext_part(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : file_name.substr(dot + 1);
}

std::string file_name_of(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    // A path ending in ".." names a folder above, not a file, so it yields an empty name.
    return name == ".." ? std::string() : name;
}

// Names must match exactly, including case and blanks: "$( FILE_NAME)" is an unknown variable.
std::expected<std::string, ExternalCommandError> variable_value(std::string_view name,
                                                                const CommandVariableContext& context) {
    // Positions count from 1. The floor is repeated here because a context can also be filled in
    // without command_variable_context.
    if (name == "CURRENT_LINE") return std::to_string(std::max<std::size_t>(context.caret_line, 1));
    if (name == "CURRENT_COLUMN") return std::to_string(std::max<std::size_t>(context.caret_column, 1));
    if (name == "WORKSPACE_ROOT") {
        if (!context.workspace_root) return std::unexpected(unavailable(name));
        return path_value(*context.workspace_root, name);
    }
    using Derive = std::string (*)(const std::filesystem::path&);
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // constexpr. The name and extension entries copy their view into a string before the temporary
    // file name it points into is gone.
    static constexpr std::array<std::pair<std::string_view, Derive>, 5> path_variables{{
        {"FULL_CURRENT_PATH", [](const std::filesystem::path& p) { return p.native(); }},
        {"CURRENT_DIRECTORY", [](const std::filesystem::path& p) { return p.parent_path().native(); }},
        {"FILE_NAME", [](const std::filesystem::path& p) { return file_name_of(p); }},
        {"NAME_PART", [](const std::filesystem::path& p) { return std::string(name_part(file_name_of(p))); }},
        {"EXT_PART", [](const std::filesystem::path& p) { return std::string(ext_part(file_name_of(p))); }},
    }};
    for (const auto& [variable, derive] : path_variables) {
        if (name != variable) continue;
        // The document is asked for only after the name has matched, so an unknown name is
        // reported as unknown even when no document has a path.
        auto document = require_document_path(context, name);
        if (!document) return std::unexpected(document.error());
        // UTF-8 is checked on the derived part alone: FILE_NAME still works when only a parent
        // folder's name is not valid UTF-8.
        return path_value(derive(*document), name);
    }
    return std::unexpected(ExternalCommandError{Kind::no_such_variable, std::string(name)});
}

// Walks the template: literal text goes to `literal`, each variable's value to `value`. "$$("
// is a literal "$(", and the text after it is ordinary text.
std::expected<void, ExternalCommandError> scan_template(std::string_view text, const CommandVariableContext& context,
                                                        const std::function<void(std::string_view)>& literal,
                                                        const std::function<void(std::string)>& value) {
    for (;;) {
        const auto open = text.find("$(");
        if (open == std::string_view::npos) {
            literal(text);
            return {};
        }
        // For "a$$(b)" the match is at index 2 with a '$' before it: "a" and "$(" go out as
        // literals, and scanning goes on at "b)", where the bracket is ordinary text.
        if (open > 0 && text[open - 1] == '$') {
            literal(text.substr(0, open - 1));
            literal("$(");
            text.remove_prefix(open + 2);
            continue;
        }
        literal(text.substr(0, open));
        const std::string_view after = text.substr(open + 2);
        const auto close = after.find(')');
        if (close == std::string_view::npos) return std::unexpected(ExternalCommandError{Kind::unclosed_variable});
        auto expanded = variable_value(after.substr(0, close), context);
        // Pieces before the error have already reached the callbacks, so a caller must drop what
        // it collected when this fails.
        if (!expanded) return std::unexpected(expanded.error());
        value(std::move(*expanded));
        // Continues behind the closing bracket, so a value is not scanned again: a folder really
        // named "$(x)" stays as it is.
        text = after.substr(close + 1);
    }
}

// The splitting rules of `split_command_arguments`, fed piece by piece: template text is read
// with its quotes, backslashes and blanks; a variable's value is appended as it is.
class ArgumentTokenizer {
public:
    // Quote, current argument and started_ carry over between calls, so quotes may surround a
    // variable. With FILE_NAME "my file.txt", the template "$(FILE_NAME)" -x, quotes included,
    // arrives as an opening quote, the value, then a closing quote and " -x", and yields two
    // arguments.
    void literal(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const Utf8Scalar c = decode_utf8_at(text, i);
            const std::string_view bytes = text.substr(i, c.length);
            i += c.length;
            // Looks only within this piece. A backslash right before a variable therefore finds
            // nothing to escape and stays a backslash.
            const auto next = [&]() -> std::optional<Utf8Scalar> {
                if (i >= text.size()) return std::nullopt;
                return decode_utf8_at(text, i);
            };
            if (quote_ == 0) {
                if (c.value == '"' || c.value == '\'') {
                    quote_ = static_cast<char>(c.value);
                    // An opening quote already begins an argument, so a pair of quotes with
                    // nothing inside yields an empty one.
                    started_ = true;
                } else if (c.value == '\\') {
                    const auto following = next();
                    if (following && (is_unicode_white_space(following->value) || following->value == '"' ||
                                      following->value == '\'' || following->value == '\\')) {
                        current_.append(text.substr(i, following->length));
                        i += following->length;
                    } else {
                        current_ += '\\';
                    }
                    started_ = true;
                } else if (is_unicode_white_space(c.value)) {
                    // A run of blanks ends an argument once and adds no empty ones. The clear that
                    // follows is needed because a moved-from string has no specified content.
                    if (started_) arguments_.push_back(std::move(current_));
                    current_.clear();
                    started_ = false;
                } else {
                    current_.append(bytes);
                    started_ = true;
                }
            } else if (quote_ == '"') {
                const auto following = next();
                if (c.value == '"') {
                    // Closing a quote does not end the argument, so a"b c"d is the single argument
                    // "ab cd".
                    quote_ = 0;
                } else if (c.value == '\\' && following && (following->value == '"' || following->value == '\\')) {
                    // Double quotes know just these two escapes; within single quotes a backslash
                    // is ordinary text.
                    current_.append(text.substr(i, following->length));
                    i += following->length;
                } else {
                    current_.append(bytes);
                }
            } else if (c.value == '\'') {
                quote_ = 0;
            } else {
                current_.append(bytes);
            }
        }
    }

    void value(std::string text) {
        current_ += text;
        // Set even for an empty value, so an unquoted $(EXT_PART) for a file without an extension
        // still passes an empty argument and later arguments keep their positions.
        started_ = true;
    }

    // Call once, after the last piece: it adds the argument still being built and moves the list
    // out.
    std::expected<std::vector<std::string>, ExternalCommandError> finish() {
        if (quote_ != 0) {
            ExternalCommandError error{Kind::unclosed_quote};
            error.quote = quote_;
            return std::unexpected(error);
        }
        if (started_) arguments_.push_back(std::move(current_));
        return std::move(arguments_);
    }

private:
    std::vector<std::string> arguments_;
    std::string current_;
    bool started_ = false;
    char quote_ = 0;
};

}  // namespace

CommandVariableContext command_variable_context(const std::optional<std::filesystem::path>& document,
                                                std::span<const std::filesystem::path> workspace_roots,
                                                std::size_t caret_line, std::size_t caret_column) {
    CommandVariableContext context;
    context.document_path = document;
    context.caret_line = std::max<std::size_t>(caret_line, 1);
    context.caret_column = std::max<std::size_t>(caret_column, 1);
    if (document) {
        // The first root that holds the document wins, so the order of the roots matters when one
        // lies inside another.
        for (const auto& root : workspace_roots) {
            if (holds(root, *document)) {
                context.workspace_root = root;
                break;
            }
        }
    }
    // Falls back to the first root when there is no document or it lies outside them all.
    // WORKSPACE_ROOT is unavailable only with no roots.
    if (!context.workspace_root && !workspace_roots.empty()) context.workspace_root = workspace_roots.front();
    return context;
}

std::expected<std::filesystem::path, ExternalCommandError> require_document_path(const CommandVariableContext& context,
                                                                                 std::string_view name) {
    if (!context.document_path) return std::unexpected(unavailable(name));
    return *context.document_path;
}

// Yields one string without splitting: quotes, backslashes and blanks in the template are kept as
// they are.
std::expected<std::string, ExternalCommandError> expand_command_variables(std::string_view text,
                                                                          const CommandVariableContext& context) {
    std::string out;
    auto scanned = scan_template(
        text, context, [&](std::string_view part) { out.append(part); }, [&](std::string value) { out += value; });
    if (!scanned) return std::unexpected(scanned.error());
    return out;
}

std::expected<std::vector<std::string>, ExternalCommandError> expand_command_arguments(
    std::string_view text, const CommandVariableContext& context) {
    ArgumentTokenizer tokenizer;
    // Expanding and splitting happen in one pass. Expanding first and splitting the result would
    // break a path at its blanks.
    auto scanned = scan_template(
        text, context, [&](std::string_view part) { tokenizer.literal(part); },
        [&](std::string value) { tokenizer.value(std::move(value)); });
    if (!scanned) return std::unexpected(scanned.error());
    return tokenizer.finish();
}

// Finds unknown names and unclosed variables, in the order program, arguments, working directory.
// Quotes are not examined, since the literal text is discarded here.
std::optional<ExternalCommandError> command_template_fault(const ExternalCommand& command) {
    // Every variable has a value here, so only what no document or caret could supply fails.
    CommandVariableContext anything;
    anything.document_path = std::filesystem::path("folder") / "file";
    anything.workspace_root = std::filesystem::path("folder");
    for (const std::string* text : {&command.program, &command.arguments, &command.working_directory}) {
        auto scanned = scan_template(
            *text, anything, [](std::string_view) {}, [](std::string) {});
        if (!scanned) return scanned.error();
    }
    return std::nullopt;
}

std::expected<ExternalCommandPlan, ExternalCommandError> plan_external_command(const ExternalCommand& command,
                                                                               const CommandVariableContext& context) {
    auto normalized = normalize_external_command(command);
    if (!normalized) return std::unexpected(normalized.error());
    ExternalCommandPlan plan;
    plan.name = normalized->name;
    plan.capture = normalized->capture_output;
    auto program = expand_command_variables(normalized->program, context);
    if (!program) return std::unexpected(program.error());
    // Checked after expansion, because a template that is not blank can become so: $(EXT_PART) is
    // empty for a file without an extension.
    if (trim_unicode(*program).empty()) return std::unexpected(ExternalCommandError{Kind::required, "Program"});
    plan.program = std::move(*program);
    auto arguments = expand_command_arguments(normalized->arguments, context);
    if (!arguments) return std::unexpected(arguments.error());
    plan.arguments = std::move(*arguments);
    // The command's own folder comes first, then the document's folder, then the workspace root. A
    // document path such as "notes.txt" has no parent and falls through to the root; with none of
    // these the folder stays unset.
    if (!normalized->working_directory.empty()) {
        auto folder = expand_command_variables(normalized->working_directory, context);
        if (!folder) return std::unexpected(folder.error());
        plan.working_directory = std::filesystem::path(std::move(*folder));
    } else if (context.document_path && context.document_path->has_parent_path()) {
        plan.working_directory = context.document_path->parent_path();
    } else if (context.workspace_root) {
        plan.working_directory = context.workspace_root;
    }
    return plan;
}

std::string quote_command_part(std::string_view text) {
    // An empty part counts as not plain, so it appears as a visible pair of quotes instead of
    // vanishing from the line.
    bool plain = !text.empty();
    for (const char32_t c : utf8_scalars(text)) plain = plain && !is_unicode_white_space(c);
    if (plain) return std::string(text);
    std::string quoted = "\"";
    // Going byte by byte is enough here, since in UTF-8 the byte of '"' does not occur inside a
    // longer character.
    for (const char c : text) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string external_command_confirmation_title(const ExternalCommandPlan& plan) { return "Run " + plan.name; }

// Works from the finished plan, so the user sees the expanded values. The quoting only shows where
// each argument begins and ends; the runner gets the arguments as a list, not this text.
std::string external_command_confirmation_text(const ExternalCommandPlan& plan) {
    std::string text = quote_command_part(plan.program);
    for (const auto& argument : plan.arguments) text += " " + quote_command_part(argument);
    if (plan.working_directory) text += "\n\nWorking directory: " + plain_display_text(*plan.working_directory);
    text += plan.capture ? "\n\nOutput will be captured and the process will be stopped after 30 seconds."
                         : "\n\nThe process will be monitored without a command shell. It can be stopped from the "
                           "Output panel.";
    return text;
}

std::string invalid_external_command_text(const ExternalCommandError& error) {
    return "External command is invalid: " + external_command_error_text(error);
}

}  // namespace quillmark
