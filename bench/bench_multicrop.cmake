# bench_multicrop compares the flatbed document finder with the OpenCV
# recipe (Gaussian, difference to the rim median, Otsu, closing, contours,
# minimum-area rectangles) on the generated flatbed scenes.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  if(NOT TARGET qx_flatbed_scene)
    add_library(qx_flatbed_scene OBJECT ${PROJECT_SOURCE_DIR}/tests/support/flatbed_scene.cpp)
  endif()
  list(APPEND qx_bench_libs qx_opencv qx_flatbed_scene)
  list(APPEND qx_bench_incs ${PROJECT_SOURCE_DIR}/tests)
else()
  set(qx_bench_missing "OpenCV imgproc (libopencv-imgproc-dev)")
endif()
