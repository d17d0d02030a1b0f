// A small program for the signing tests: signed copies of it must still run.
#include <unistd.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--wait") == 0) {
        // Runs until its standard input closes, so that tests can look at it through /proc.
        std::puts("ready");
        std::fflush(stdout);
        char buffer[64];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    std::printf("signed program ran with %d arguments\n", argc - 1);
    return 42;
}
