namespace geo {
class Shape {
    int area() {
        return 0;
    }
};
}
int Shape::perimeter() {
    return 1;
}
int free_fn() { return 2; }
