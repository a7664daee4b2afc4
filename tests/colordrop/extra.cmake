# The form tests compare with OpenCV's HSV range dropout and Otsu threshold
# in the same run, and make the JPEG copies of the pages with libjpeg.
include(${CMAKE_SOURCE_DIR}/bench/opencv.cmake)
if(TARGET qx_opencv)
  target_link_libraries(test_colordrop PRIVATE qx_opencv)
  target_compile_definitions(test_colordrop PRIVATE QX_HAVE_OPENCV=1)
endif()
target_link_libraries(test_colordrop PRIVATE jpeg)
