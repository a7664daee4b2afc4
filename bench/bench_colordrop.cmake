# bench_colordrop compares the colour dropout with OpenCV's HSV range
# dropout (cvtColor, inRange, gray, Otsu) in the same run.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(NOT TARGET qx_opencv)
  message(FATAL_ERROR "bench_colordrop needs OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
target_link_libraries(bench_colordrop PRIVATE qx_opencv)
