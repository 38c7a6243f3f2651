# The page's tests run under node and in chromium over a web build (tests/web/run.sh); the native
# tree builds the inputs they share with the native commands.
add_executable(make_web_fixtures ${CMAKE_CURRENT_LIST_DIR}/make_web_fixtures.cpp)
target_link_libraries(make_web_fixtures PRIVATE morvane_test_support)
