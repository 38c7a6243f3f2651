# Hardening: images whose records overlap, a failing write at every point of a run, two runs on
# one image at once, disks that must not be written, tapes that are no files, a closed output.

add_executable(hardening_tests damaged_image_test.cpp locking_test.cpp safety_end_to_end_test.cpp)
target_link_libraries(hardening_tests PRIVATE morvane_disk morvane_test_support
  GTest::gtest_main)
target_compile_definitions(hardening_tests PRIVATE MORVANE_PATH="$<TARGET_FILE:morvane>")
add_dependencies(hardening_tests morvane)
gtest_discover_tests(hardening_tests TEST_PREFIX "hardening.")

# A whole run over a store that counts the writes and refuses a chosen one.
add_executable(fault_injection_tests fault_injection_test.cpp)
target_link_libraries(fault_injection_tests PRIVATE morvane_conversion morvane_test_support GTest::gtest_main)
gtest_discover_tests(fault_injection_tests TEST_PREFIX "hardening.")

# The same store ends the run in place of each of its writes in turn, as a kill would.
add_executable(kill_sweep_tests kill_sweep_test.cpp)
target_link_libraries(kill_sweep_tests PRIVATE morvane_conversion morvane_test_support GTest::gtest_main)
target_compile_definitions(kill_sweep_tests PRIVATE MORVANE_PATH="$<TARGET_FILE:morvane>")
add_dependencies(kill_sweep_tests morvane)
gtest_discover_tests(kill_sweep_tests TEST_PREFIX "hardening.")

# The benchmark driver lives with the benchmark.
include(${PROJECT_SOURCE_DIR}/bench/bench.cmake)

# The file commands run in this process over stores that refuse chosen writes.
add_executable(file_fault_tests file_fault_test.cpp)
target_link_libraries(file_fault_tests PRIVATE morvane_file_commands morvane_test_support GTest::gtest_main)
gtest_discover_tests(file_fault_tests TEST_PREFIX "hardening.")
