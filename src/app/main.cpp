// main.cpp - process entry of the runner: the command line goes to the restart loop as it is.
#include <string>
#include <vector>

#include "app/shell.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return Runner_Main(args);
}
