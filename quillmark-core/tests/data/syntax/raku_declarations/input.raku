sub greet { }
class Point is Shape {
  my $x = 42;
  method area {
  }
}
#`( a ( b ) c ) "str\"q"
