struct Point { x: i32 }

impl Point {
    fn new() -> Self {
        Point { x: 0 }
    }
}

fn main() {
    let s = "a\n";
}
