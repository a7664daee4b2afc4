# bench_colordrop compares the colour dropouts with OpenCV
# dropouts in the same run: extractChannel, and cvtColor to HSV, inRange of
# a hue band (given, or found from a hue histogram) set white, gray.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_libs qx_opencv)
else()
  set(qx_bench_missing "OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
