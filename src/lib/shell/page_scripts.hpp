#pragma once
// The shell's scripts that run in the page at document start (generated from shell/scripts/).

#include <string_view>

namespace tarvo::shell::scripts {

[[nodiscard]] std::string_view core_js();    // window.__TARVO_SHELL__: invoke, events
[[nodiscard]] std::string_view dialog_js();  // alert and confirm as native message boxes
[[nodiscard]] std::string_view opener_js();  // outside links handed to the system

}  // namespace tarvo::shell::scripts
