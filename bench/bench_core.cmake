# The core benchmarks compare with OpenCV when it is installed.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  target_compile_definitions(bench_core PRIVATE QX_BENCH_OPENCV)
  target_include_directories(bench_core PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_core PRIVATE ${OpenCV_LIBS})
endif()
