; Kotlin highlights for the editor's token kinds.
[(line_comment) (block_comment)] @comment
[(string_literal) (multiline_string_literal) (character_literal)] @string
(escape_sequence) @string.escape
[(number_literal) (float_literal)] @number
(user_type (identifier) @type)
(function_declaration name: (identifier) @function)
(class_declaration name: (identifier) @type)
(package_header (qualified_identifier) @module)
["abstract" "as" "by" "catch" "class" "companion" "const" "constructor" "data" "do" "else" "enum" "finally" "for"
 "fun" "get" "if" "import" "in" "init" "inline" "interface" "internal" "is" "lateinit" "object" "open" "operator"
 "override" "package" "private" "protected" "public" "return" "sealed" "set" "suspend" "throw" "try" "typealias"
 "val" "var" "when" "where" "while"] @keyword
