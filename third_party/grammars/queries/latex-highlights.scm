; LaTeX highlights for the editor's token kinds.
[(line_comment) (block_comment) (comment_environment)] @comment
(command_name) @function
["\\part" "\\chapter" "\\section" "\\section*" "\\subsection" "\\subsection*" "\\subsubsection" "\\paragraph"
 "\\begin" "\\end" "\\newcommand" "\\renewcommand" "\\usepackage" "\\documentclass" "\\label" "\\ref"
 "\\cite" "\\let"] @keyword
(label_definition (curly_group_label (label) @label))
(label_reference (curly_group_label_list (label) @label))
[(inline_formula) (displayed_equation)] @string
(operator) @operator
