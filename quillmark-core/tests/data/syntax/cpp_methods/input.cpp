/*
 * Syntax sample with an in-class method, a qualified definition and a free function.
 */
namespace geo {
class Shape {
    int area() {
        int a = 0;
        return a;
    }
};
}  // namespace geo
int Shape::perimeter() {
    int p = 1;
    return p;
}
int free_fn() { return 2; }
