# OpenCV is the peer of the filter benchmarks (filter2D with the same kernel).
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
target_include_directories(bench_background PRIVATE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(bench_background PRIVATE ${OpenCV_LIBS})
