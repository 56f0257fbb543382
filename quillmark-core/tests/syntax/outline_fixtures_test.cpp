// Function List symbols per language on small real snippets: which declarations yield symbols,
// of which kind, under which name.
#include <gtest/gtest.h>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {
namespace {

using L = LanguageId;

// One snippet with the outline it must give, flattened into one string. Nesting is not recorded,
// so a member shows its place through its kind alone, as Method:f after Class:A.
struct OutlineFixture {
    LanguageId language;
    std::string_view text;
    std::string_view expected;  // "kind:name" in text order, joined by " | "
};

// The rows pin what is left out as well as what is found. The jump goto :eof in batch, the
// assignment k <- 5 in R, the signature m :: a in the Haskell class and the member g of the Swift
// protocol give no symbol. The empty string of the JSON row means that the outline must be empty.
// Kinds can differ from the keyword: a SQL view counts as a Table and a C# constructor as a
// Method.
const OutlineFixture fixtures[] = {
    {L::batch, ":start\necho hi\ngoto :eof\n:end\n", "Function:start | Function:end"},
    {L::common_lisp, "(defun add (a b) (+ a b))\n(defmacro m (x) x)\n(defclass point () ())\n(defvar *x* 1)\n",
     "Function:add | Macro:m | Class:point | Constant:*x*"},
    {L::c_sharp,
     "namespace N { class A { void F() {} A() {} } struct S {} interface I {} enum E { X } delegate void D(); }\n",
     "Module:N | Class:A | Method:F | Method:A | Struct:S | Interface:I | Enum:E | Type:D"},
    {L::css, ".a > b { color: red; }\n#id, p { margin: 0; }\n", "Selector:.a > b | Selector:#id, p"},
    {L::d, "module m.n;\nclass A { void f() {} }\nint g() { return 1; }\n",
     "Module:m.n | Class:A | Method:f | Function:g"},
    {L::dart, "class A { void f() {} }\nenum E { x }\nmixin M {}\nvoid g() {}\n",
     "Class:A | Method:f | Enum:E | Trait:M | Function:g"},
    {L::elixir, "defmodule M.N do\n  def f(x), do: x\n  defmacro h(a), do: a\nend\ndefprotocol P do\nend\n",
     "Module:M.N | Function:f | Macro:h | Interface:P"},
    {L::gdscript, "class_name Player\nsignal hit\nfunc f():\n\tpass\nclass Inner:\n\tfunc g():\n\t\tpass\n",
     "Class:Player | Function:hit | Function:f | Class:Inner | Method:g"},
    {L::haskell, "module M where\ndata T = T\nclass C a where\n  m :: a\nf x = x\n",
     "Module:M | Type:T | Class:C | Function:f"},
    {L::julia, "module M\nfunction f(x)\n  x\nend\nmacro m(x)\n  x\nend\nstruct S\n  a\nend\nend\n",
     "Module:M | Function:f | Macro:m | Struct:S"},
    {L::lua, "local function f() end\nfunction M.g() end\n", "Function:f | Function:M.g"},
    {L::makefile, "all: dep\n\techo\nclean build: x\n\trm\n", "Target:all | Target:clean build"},
    {L::matlab, "classdef A\n  methods\n    function r = f(obj)\n    end\n  end\nend\n", "Class:A | Method:f"},
    {L::objective_c, "@interface A : NSObject\n- (void)run:(int)x;\n@end\nint f(void) { return 0; }\n",
     "Class:A | Method:run | Function:f"},
    {L::ocaml, "module M = struct\n  let f x = x\n  let c = 1\nend\ntype t = int\n",
     "Module:M | Function:f | Constant:c | Type:t"},
    {L::pascal,
     "unit U;\ninterface\ntype\n  TA = class\n    procedure P;\n  end;\nfunction F: Integer;\nimplementation\nend.\n",
     "Module:U | Class:TA | Method:P | Function:F"},
    {L::perl, "package P;\nsub f { }\nclass C { method m { } }\n", "Module:P | Function:f | Class:C | Method:m"},
    {L::php, "<?php\nnamespace N;\nfunction f() {}\nclass A { function m() {} }\ninterface I {}\ntrait T {}\n",
     "Module:N | Function:f | Class:A | Method:m | Interface:I | Trait:T"},
    {L::power_shell, "function Get-X { }\nclass C { [void] M() { } }\nenum E { A }\n",
     "Function:Get-X | Class:C | Method:M | Enum:E"},
    {L::properties, "key = value\nother: 1\n", "Property:key | Property:other"},
    {L::r, "f <- function(x) x\ng = function(y) y\nh <<- function() 1\nk <- 5\n",
     "Function:f | Function:g | Function:h"},
    {L::scala, "object O { def f(x: Int) = x }\ntrait T\ntype X = Int\ndef top() = 1\n",
     "Module:O | Method:f | Trait:T | Type:X | Function:top"},
    {L::sql, "create table t (id int);\ncreate schema s;\ncreate view v as select 1;\n",
     "Table:t | Module:s | Table:v"},
    {L::swift, "class A { func f() {} }\nstruct S {}\nextension A {}\nprotocol P { func g() }\nfunc top() {}\n",
     "Class:A | Method:f | Struct:S | Type:A | Interface:P | Function:top"},
    {L::visual_basic,
     "Namespace N\nClass C\n  Sub S()\n  End Sub\nEnd Class\nStructure T\nEnd Structure\nEnd Namespace\n",
     "Module:N | Class:C | Method:S | Struct:T"},
    {L::verilog, "module m(input a);\nfunction integer f(input x); f = x; endfunction\nendmodule\nclass c; endclass\n",
     "Module:m | Function:f | Class:c"},
    {L::json, "{\"a\": {\"b\": 1}}\n", ""},
};

TEST(OutlineFixtures, EveryKindHasItsLabel) {
    // The position of a label is the numeric value of its kind, so this list must follow the order
    // of the enum. A kind put in the middle of the enum needs its label at the same place here.
    const std::string_view labels[] = {"Function", "Method", "Class",   "Struct", "Enum",    "Trait",    "Module",
                                       "Constant", "Type",   "Macro",   "Table",  "Element", "Selector", "Interface",
                                       "Heading",  "Stage",  "Section", "Target", "Property"};
    // The count is checked first and ends the test on a mismatch. Otherwise the loop could cast a
    // value past the last kind, or leave a new kind without a check.
    ASSERT_EQ(std::size(labels), outline_symbol_kind_count);
    // The index is printed on failure, since a wrong label alone would not tell which enum value
    // gave it.
    for (std::size_t value = 0; value < std::size(labels); ++value)
        EXPECT_EQ(outline_symbol_kind_label(static_cast<OutlineSymbolKind>(value)), labels[value]) << value;
}

TEST(OutlineFixtures, DeclarationsYieldTheirSymbols) {
    // One engine serves all the rows, so whatever it keeps from one language is still there when
    // the next is analysed.
    SyntaxEngine engine;
    for (const auto& fixture : fixtures) {
        // Without this trace a failure would show two symbol strings but not the language they
        // belong to.
        SCOPED_TRACE(language_display_name(fixture.language));
        const auto analysis = run_syntax_analysis(engine, fixture.language, fixture.text);
        // The result is dereferenced below, so a failed analysis must end the test here. The rows
        // after it are then not run.
        ASSERT_TRUE(analysis) << analysis.error().message();
        std::string actual;
        for (const auto& symbol : analysis->outline) {
            // The separator goes before every symbol but the first, so an empty outline stays an
            // empty string and a single symbol has no trailing bar. Two Lua functions f and M.g
            // give Function:f | Function:M.g.
            if (!actual.empty()) actual += " | ";
            actual += std::string(outline_symbol_kind_label(symbol.kind)) + ":" + symbol.name;
        }
        // Comparing the whole string checks kinds, names, order and number of symbols at once, so
        // an extra symbol fails the row just as a lost one does.
        EXPECT_EQ(actual, fixture.expected);
    }
}

}  // namespace
}  // namespace quillmark
