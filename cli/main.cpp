#include <cstdio>
int main() { std::puts("quiltora-cli: not built yet"); return 2; }
