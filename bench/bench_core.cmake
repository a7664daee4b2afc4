# The core benchmarks compare with OpenCV when it is installed.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_defs QX_BENCH_OPENCV)
  list(APPEND qx_bench_libs qx_opencv)
endif()
