# The companion tools: unit tests of their text helpers, and the built executables run on fixture
# images (morvane itself too, on a disk that morvane-format made, and beside morvane-tape).
add_executable(tool_tests listing_text_test.cpp format_test.cpp ls_test.cpp list_test.cpp companion_cli_test.cpp
  file_contents_test.cpp file_commands_test.cpp tape_inventory_test.cpp tape_agreement_test.cpp output_safety_test.cpp
  write_refusal_test.cpp)
target_link_libraries(tool_tests PRIVATE morvane_file_commands morvane_tape_inventory morvane_disk morvane_image_io
  morvane_test_support
  GTest::gtest_main)
target_compile_definitions(tool_tests PRIVATE
  MORVANE_FORMAT_PATH="$<TARGET_FILE:morvane-format>"
  MORVANE_LS_PATH="$<TARGET_FILE:morvane-ls>"
  MORVANE_LIST_PATH="$<TARGET_FILE:morvane-list>"
  MORVANE_GET_PATH="$<TARGET_FILE:morvane-get>"
  MORVANE_PUT_PATH="$<TARGET_FILE:morvane-put>"
  MORVANE_RM_PATH="$<TARGET_FILE:morvane-rm>"
  MORVANE_REN_PATH="$<TARGET_FILE:morvane-ren>"
  MORVANE_TAPE_PATH="$<TARGET_FILE:morvane-tape>"
  MORVANE_PATH="$<TARGET_FILE:morvane>"
  MORVANE_VERSION_TEXT="${PROJECT_VERSION}"
  FUZZ_CORPUS_DIR="${PROJECT_SOURCE_DIR}/fuzz/corpus"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(tool_tests morvane-format morvane-ls morvane-list morvane-get morvane-put morvane-rm morvane-ren
  morvane-tape morvane)
gtest_discover_tests(tool_tests TEST_PREFIX "tools.")

# Installs the build into a fresh prefix and runs the installed executables.
add_test(NAME tools.install
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
    -DVERSION=${PROJECT_VERSION}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install_test.cmake)

# The man pages are lint-clean, when mandoc is there to say so (CI installs it).
find_program(MANDOC mandoc)
find_program(GROFF groff)
if(MANDOC)
  add_test(NAME tools.man_lint
    COMMAND ${CMAKE_COMMAND} -DMAN_DIR=${PROJECT_SOURCE_DIR}/man -DMANDOC=${MANDOC} -DGROFF=${GROFF}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/man_lint_test.cmake)
endif()

# cpack's Debian package and tarball hold the installed tree, no more and no less.
find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB)
  add_test(NAME tools.package
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-check
      -DMAN_DIR=${PROJECT_SOURCE_DIR}/man -DVERSION=${PROJECT_VERSION}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/package_test.cmake)
  set_tests_properties(tools.package PROPERTIES RUN_SERIAL TRUE)
endif()
