# The benchmark driver: it makes its inputs with the fixture builders and times the built morvane
# and morvane-tape against cat and cp, and morvane-list --file against cat. bench/run.sh builds it
# in a Release tree and runs it.

add_executable(morvane_bench ${CMAKE_CURRENT_LIST_DIR}/bench.cpp)
target_link_libraries(morvane_bench PRIVATE morvane_basic morvane_test_support)
target_compile_definitions(morvane_bench PRIVATE MORVANE_LIST="$<TARGET_FILE:morvane-list>"
  MORVANE_TAPE_PATH="$<TARGET_FILE:morvane-tape>")
add_dependencies(morvane_bench morvane morvane-list morvane-tape)
