/* doc */
struct point { int x; int y; };

int add(int a, int b) {
    return a + b; // sum
}
