# bench_cropoutput compares the output image builder with OpenCV's warpAffine.
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  target_link_libraries(${name} PRIVATE qx_opencv)
endif()
