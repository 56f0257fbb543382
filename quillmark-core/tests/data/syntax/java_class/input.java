public class A {
    public A() {}
    int f() {
        return 1;
    }
}
