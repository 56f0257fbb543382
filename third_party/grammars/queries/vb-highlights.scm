; Visual Basic highlights for the editor's token kinds.
(comment) @comment
[(string_literal) (character_literal) (interpolated_string_literal)] @string
[(integer_literal) (floating_point_literal) (date_literal)] @number
(boolean_literal) @boolean
[(type) (primitive_type)] @type
(modifier) @keyword
(method_declaration name: (identifier) @function)
(invocation target: (identifier) @function.call)
(namespace_name) @module
(parameter name: (identifier) @variable.parameter)
(field_declaration) @property
