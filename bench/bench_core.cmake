# The core benchmarks compare with OpenCV when it is installed.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  target_compile_definitions(bench_core PRIVATE QX_BENCH_OPENCV)
  target_link_libraries(bench_core PRIVATE qx_opencv)
endif()
