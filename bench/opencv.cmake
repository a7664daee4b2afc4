# OpenCV's core and imgproc, found without its full CMake package (which
# needs the whole heavy development set): defines the target qx_opencv when
# the headers and the two libraries are installed.
if(NOT TARGET qx_opencv)
  find_path(QX_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(QX_OPENCV_CORE opencv_core)
  find_library(QX_OPENCV_IMGPROC opencv_imgproc)
  if(QX_OPENCV_INCLUDE AND QX_OPENCV_CORE AND QX_OPENCV_IMGPROC)
    add_library(qx_opencv INTERFACE)
    target_include_directories(qx_opencv SYSTEM INTERFACE ${QX_OPENCV_INCLUDE})
    target_link_libraries(qx_opencv INTERFACE ${QX_OPENCV_IMGPROC} ${QX_OPENCV_CORE})
  endif()
endif()
