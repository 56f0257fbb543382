const add = (a, b) => {
  return a + b;
};
const n = 42;
class A {
  run() { return html`<b>${n}</b>`; }
}
