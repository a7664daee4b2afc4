# bench_blankpage builds its A4 pages with the generator of the tests.
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
