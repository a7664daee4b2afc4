# OpenCV's filter2D is the peer of the filter benchmarks.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(NOT TARGET qx_opencv)
  message(FATAL_ERROR "bench_background needs OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
target_link_libraries(bench_background PRIVATE qx_opencv)
