package main

type P struct {
	X int
}
type S interface {
	Area() int
}
type N int

func (p P) Area() int { return 1 }
