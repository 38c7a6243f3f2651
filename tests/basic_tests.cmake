# The N88-BASIC lister and the character set: pure pieces, tested in this process.
add_executable(basic_tests listing_test.cpp n_basic_listing_test.cpp tokeniser_test.cpp ascii_listing_test.cpp charset_test.cpp numbers_test.cpp text_file_test.cpp)
target_link_libraries(basic_tests PRIVATE morvane_basic morvane_test_support GTest::gtest_main)
gtest_discover_tests(basic_tests TEST_PREFIX "basic.")
