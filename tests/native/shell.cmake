# The shell's tests and the two test builds of the program they drive. Included once, after
# the test programs of this folder exist.
include_guard(GLOBAL)
if(NOT TARGET tarvo_shell)
  return()
endif()

set(_shell_fixtures ${PROJECT_SOURCE_DIR}/tests/native/fixtures)
file(GLOB_RECURSE _shell_fixture_web CONFIGURE_DEPENDS ${_shell_fixtures}/web/*)
tarvo_asset_table(tarvo_fixture_assets ${_shell_fixtures}/web ${_shell_fixture_web})
tarvo_config(tarvo_fault_config ${_shell_fixtures}/fault/capabilities.json)

# The program as shipped, but serving the fixture table: every serving rule has a file here.
add_executable(tarvo_fixture_app ${PROJECT_SOURCE_DIR}/src/main.cpp ${PROJECT_SOURCE_DIR}/src/linux_dialogs.cpp)
target_link_libraries(tarvo_fixture_app PRIVATE tarvo_warnings tarvo_shell tarvo_fixture_assets tarvo_app_config)

# The program with a capability whose window pattern does not compile: its context fails.
add_executable(tarvo_context_fault ${PROJECT_SOURCE_DIR}/src/main.cpp ${PROJECT_SOURCE_DIR}/src/linux_dialogs.cpp)
target_link_libraries(tarvo_context_fault PRIVATE tarvo_warnings tarvo_shell tarvo_fixture_assets tarvo_fault_config)

file(GLOB _shell_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/native/shell_*_test.cpp)
foreach(_src IN LISTS _shell_tests)
  get_filename_component(_name ${_src} NAME_WE)
  if(TARGET ${_name})
    target_sources(${_name} PRIVATE ${PROJECT_SOURCE_DIR}/src/linux_dialogs.cpp)
    target_link_libraries(${_name} PRIVATE tarvo_shell tarvo_fixture_assets tarvo_app_config)
    target_compile_definitions(${_name} PRIVATE
      TARVO_FIXTURE_WEB="${_shell_fixtures}/web"
      TARVO_APP_EXE="$<TARGET_FILE:tarvo>"
      TARVO_FIXTURE_APP_EXE="$<TARGET_FILE:tarvo_fixture_app>"
      TARVO_CONTEXT_FAULT_EXE="$<TARGET_FILE:tarvo_context_fault>")
    add_dependencies(${_name} tarvo tarvo_fixture_app tarvo_context_fault)
  endif()
endforeach()
