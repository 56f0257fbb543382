// The editor's display switches: wrapping, the whitespace, end-of-line and wrap symbols, indent
// guides and the line-number gutter. One plain value: the editor preferences store it, the
// editor style computes the component's look from it and each document's syntax state keeps
// the switches its views show. A leaf record: it includes nothing of other areas.
#pragma once

namespace quillmark {

struct EditorDisplay {
    bool word_wrap = false;
    bool show_whitespace = false;
    bool show_end_of_line = false;
    bool show_wrap_symbols = false;
    bool show_indent_guides = false;
    bool show_line_numbers = true;

    friend constexpr bool operator==(const EditorDisplay&, const EditorDisplay&) = default;
};

}  // namespace quillmark
