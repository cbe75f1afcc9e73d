#include <cstdio>

int main() {
    std::fputs("tarvo: the window is not built yet\n", stderr);
    return 1;
}
