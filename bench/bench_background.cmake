# OpenCV's filter2D is the peer of the filter benchmarks.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_libs qx_opencv)
else()
  set(qx_bench_missing "OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
