; Common Lisp highlights for the editor's token kinds.
[(comment) (block_comment)] @comment
(str_lit) @string
(num_lit) @number
(char_lit) @constant
(kwd_lit) @constant
(sym_lit) @variable
(defun_keyword) @keyword
(defun_header function_name: (sym_lit) @function)
((sym_lit) @operator
 (#any-of? @operator "+" "-" "*" "/" "=" "/=" "<" ">" "<=" ">="))
