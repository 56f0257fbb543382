; Appended to the package's highlights: its "@comment @spell" pair would leave comments
; unhighlighted, since the last capture of a node decides.
[(comment) (multiline_comment)] @comment
((comment) @comment.documentation
  (#match? @comment.documentation "^///"))
