# bench_colordrop compares the colour dropout with OpenCV's HSV range
# dropout (cvtColor, inRange, gray, Otsu) in the same run.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_libs qx_opencv)
else()
  set(qx_bench_missing "OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
