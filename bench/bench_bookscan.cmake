# bench_bookscan compares with OpenCV's imgproc (resize, morphology, blur).
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_libs qx_opencv)
else()
  set(qx_bench_missing "OpenCV imgproc (libopencv-imgproc-dev)")
endif()
