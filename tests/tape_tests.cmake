# The tape side, the console texts and the whole run of morvane.

add_executable(tape_tests
  tape_file_test.cpp
  t88_reader_test.cpp
  cmt_reader_test.cpp
  disk_name_test.cpp
  messages_test.cpp)
target_link_libraries(tape_tests PRIVATE morvane_tape morvane_conversion morvane_disk morvane_console
  morvane_test_support GTest::gtest_main)
gtest_discover_tests(tape_tests)

# Writes the bundled example tapes: make_sample DIR.
add_executable(make_sample support/make_sample.cpp)
target_link_libraries(make_sample PRIVATE morvane_test_support)

# These run the built morvane (and morvane-list on what it stored) on fixture images; the conversion test calls the run in-process.
add_executable(end_to_end_tests
  end_to_end_test.cpp
  t88_end_to_end_test.cpp
  cmt_end_to_end_test.cpp
  cmt_search_test.cpp
  example_test.cpp
  conversion_test.cpp)
target_link_libraries(end_to_end_tests PRIVATE morvane_conversion morvane_disk
  morvane_test_support GTest::gtest_main)
target_compile_definitions(end_to_end_tests PRIVATE
  MORVANE_PATH="$<TARGET_FILE:morvane>"
  MORVANE_LIST_PATH="$<TARGET_FILE:morvane-list>"
  MAKE_SAMPLE_PATH="$<TARGET_FILE:make_sample>"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(end_to_end_tests morvane morvane-list make_sample)
gtest_discover_tests(end_to_end_tests)

# The tape inventory's pure pieces: the machine-code scanner.
add_executable(inventory_unit_tests monitor_scanner_test.cpp)
target_link_libraries(inventory_unit_tests PRIVATE morvane_tape morvane_test_support GTest::gtest_main)
gtest_discover_tests(inventory_unit_tests)
