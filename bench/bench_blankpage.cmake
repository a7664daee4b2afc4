# bench_blankpage builds its A4 pages with the generator of the tests.
list(APPEND qx_bench_incs ${CMAKE_SOURCE_DIR}/tests)
