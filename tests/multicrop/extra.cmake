# The scene tests compare the finder with the OpenCV recipe on the same scenes.
include(${CMAKE_SOURCE_DIR}/bench/opencv.cmake)
if(TARGET qx_opencv)
  target_link_libraries(test_multicrop PRIVATE qx_opencv)
  target_compile_definitions(test_multicrop PRIVATE QX_HAVE_OPENCV=1)
endif()
