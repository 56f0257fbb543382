; LaTeX highlights for the editor's token kinds.
[(line_comment) (block_comment) (comment_environment)] @comment
(command_name) @function
(label_definition (curly_group_label (label) @label))
(label_reference (curly_group_label_list (label) @label))
[(inline_formula) (displayed_equation)] @string
(operator) @operator
