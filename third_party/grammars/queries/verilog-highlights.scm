; Verilog highlights for the editor's token kinds.
(comment) @comment
(string_literal) @string
[(decimal_number) (unsigned_number)] @number
(module_keyword) @keyword
(function_identifier) @function
(module_header (simple_identifier) @module)
["always" "assign" "begin" "case" "default" "else" "end" "endcase" "endfunction" "endgenerate" "endmodule" "endtask"
 "for" "function" "generate" "if" "initial" "inout" "input" "integer" "localparam" "logic" "output" "parameter"
 "posedge" "negedge" "reg" "task" "while" "wire"] @keyword
[(non_integer_type) (class_type)] @type
