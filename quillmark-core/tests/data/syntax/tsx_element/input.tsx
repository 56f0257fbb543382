function App(props: Props) {
  return <div className="x">
    <Child />
  </div>;
}
