#include "shell/run.hpp"

// The process entry: everything else is start-up's business.
int main(int argc, char** argv) { tarvo::shell::run(argc, argv); }
