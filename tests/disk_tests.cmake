add_executable(disk_tests
  d88_image_test.cpp
  fat_test.cpp
  directory_test.cpp
  file_writer_test.cpp
  check_test.cpp
  cluster_map_test.cpp
  refusal_test.cpp
  names_test.cpp
  file_ops_test.cpp)
target_link_libraries(disk_tests PRIVATE morvane_disk morvane_image_io morvane_test_support GTest::gtest_main)
gtest_discover_tests(disk_tests)
