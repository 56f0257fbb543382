interface Shape {
  area(): number;
}
type Id = string;
function f(x: number): Id {
  return "a";
}
