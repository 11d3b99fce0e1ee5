/*
 * Turns the command line into a request and carries it out; an error goes to stderr with exit
 * status 1.
 */
#include "pack.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    kestrel::pack::Request request;
    std::string error;
    if (!kestrel::pack::parseArguments(args, request, error) ||
        !kestrel::pack::run(request, error)) {
        std::fprintf(stderr, "kestrel-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
