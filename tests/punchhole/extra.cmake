# The punch-hole tests compare the fill with OpenCV's inpainting.
include(${CMAKE_SOURCE_DIR}/bench/opencv.cmake)
find_library(QX_OPENCV_PHOTO opencv_photo)
target_link_libraries(test_punchhole PRIVATE qx_opencv ${QX_OPENCV_PHOTO})
