# The real GTK dialogs and GIO opener, under a virtual display. Included from
# tests/native/CMakeLists.txt when the GTK side is built.
if(TARGET tarvo_platform_linux)
  find_package(GTest REQUIRED)
  find_program(TARVO_XVFB_RUN xvfb-run)
  add_executable(gtk_dialog_xvfb ${CMAKE_CURRENT_LIST_DIR}/gtk_dialog_xvfb.cpp)
  target_include_directories(gtk_dialog_xvfb PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(gtk_dialog_xvfb PRIVATE tarvo_warnings tarvo_platform_linux tarvo_commands
    tarvo_engine tarvo_storage tarvo_core PkgConfig::GTK3 GTest::gtest)
  if(TARVO_XVFB_RUN)
    add_test(NAME gtk_dialog_xvfb COMMAND ${TARVO_XVFB_RUN} -a $<TARGET_FILE:gtk_dialog_xvfb>)
    set_tests_properties(gtk_dialog_xvfb PROPERTIES LABELS "native;gtk" TIMEOUT 300)
  endif()
endif()
