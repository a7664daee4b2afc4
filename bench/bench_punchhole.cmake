# bench_punchhole compares with OpenCV's HoughCircles and inpaint (photo).
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
find_library(QX_OPENCV_PHOTO opencv_photo)
if(NOT TARGET qx_opencv OR NOT QX_OPENCV_PHOTO)
  message(FATAL_ERROR "bench_punchhole needs OpenCV imgproc and photo (libopencv-imgproc-dev, libopencv-photo-dev)")
endif()
target_link_libraries(bench_punchhole PRIVATE qx_opencv ${QX_OPENCV_PHOTO})
