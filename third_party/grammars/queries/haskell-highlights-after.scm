; Appended to the package's highlights, where the last capture of a node decides: its
; "(variable) @type" would turn every variable into a type, and its closing "(comment) @spell"
; would take the comments' highlight away.
(variable) @variable
(decl/signature name: (variable) @function)
(decl/function name: (variable) @function)
(decl/bind name: (variable) @function)
(apply function: (expression/variable) @function.call)
(comment) @comment
