#pragma once
// The opener plugin's page-facing command: hand an outside address to the system.

#include <string_view>

#include "shell/bridge.hpp"
#include "shell/capability.hpp"

namespace tarvo::shell {

// Is `url` inside the opener's scope (its allow patterns, none of its deny patterns)?
[[nodiscard]] bool opener_scope_allows(const CapabilityList& capability, std::string_view url);

// "opener|open_url" on `bridge`: checks the scope, then asks the desktop to open the address
// with its default program, without waiting for that program.
void add_opener_plugin(Bridge& bridge);

}  // namespace tarvo::shell
