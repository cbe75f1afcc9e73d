#include "commands/dispatch.hpp"

namespace tarvo::commands {

// No command is known yet: every invocation is left to the caller's not-found rejection.
bool dispatch_app_command(const CommandEnv&, Invocation) { return false; }

}  // namespace tarvo::commands
