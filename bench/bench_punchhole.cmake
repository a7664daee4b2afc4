# bench_punchhole compares with OpenCV's HoughCircles and inpaint (photo).
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
find_library(QX_OPENCV_PHOTO opencv_photo)
if(TARGET qx_opencv AND QX_OPENCV_PHOTO)
  list(APPEND qx_bench_libs qx_opencv ${QX_OPENCV_PHOTO})
else()
  set(qx_bench_missing "OpenCV imgproc and photo (libopencv-imgproc-dev, libopencv-photo-dev)")
endif()
