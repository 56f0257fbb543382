; GDScript highlights for the editor's token kinds.
(identifier) @variable
(comment) @comment
(string) @string
(escape_sequence) @string.escape
(integer) @number
(float) @number
[(true) (false)] @boolean
(null) @constant.builtin
(type) @type
(function_definition name: (name) @function)
(class_definition name: (name) @type)
["and" "as" "await" "break" "class" "const" "continue" "elif" "else" "enum" "export" "extends" "for" "func"
 "if" "in" "is" "match" "not" "onready" "or" "pass" "return" "signal" "var" "when" "while"] @keyword
["+" "-" "*" "/" "%" "**" "==" "!=" "<" ">" "<=" ">=" "=" "+=" "-=" "*=" "/=" "%=" "&&" "||" "!" "->" "<<" ">>"]
 @operator
