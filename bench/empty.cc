// empty: a program that does nothing, linked as the tools are, so that the benchmark can show
// what starting any process costs on this machine.
int main() {
  return 0;
}
