#include "shell/run.hpp"

namespace {

// The process entry: everything else is start-up's business.
[[noreturn]] void app_main(int argc, char** argv) { tarvo::shell::run(argc, argv); }

}  // namespace

int main(int argc, char** argv) { app_main(argc, argv); }
