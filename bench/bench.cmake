# The benchmark driver: it makes its inputs with the fixture builders and times the built morvane
# against cat and cp, and the BASIC lister against cat. bench/run.sh builds it in a Release tree
# and runs it.
add_executable(basic_list_bench ${CMAKE_CURRENT_LIST_DIR}/basic_list_bench.cpp)
target_link_libraries(basic_list_bench PRIVATE morvane_basic)
# As for morvane: a short run, in which loading the shared C++ runtime would weigh.
if(NOT MORVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(basic_list_bench PRIVATE -static-libstdc++ -static-libgcc)
endif()

add_executable(morvane_bench ${CMAKE_CURRENT_LIST_DIR}/bench.cpp)
target_link_libraries(morvane_bench PRIVATE morvane_test_support)
target_compile_definitions(morvane_bench PRIVATE BASIC_LIST_BENCH="$<TARGET_FILE:basic_list_bench>")
add_dependencies(morvane_bench morvane basic_list_bench)
