# bench_blankpage builds its A4 pages with the generator of the tests.
list(APPEND qx_bench_incs ${CMAKE_SOURCE_DIR}/tests)
# The size test's peer: OpenCV's threshold and libtiff's G4 coder.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TIFF QUIET IMPORTED_TARGET libtiff-4)
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET PkgConfig::TIFF AND TARGET qx_opencv)
  list(APPEND qx_bench_libs PkgConfig::TIFF qx_opencv)
else()
  set(qx_bench_missing "OpenCV imgproc and libtiff (libopencv-imgproc-dev, libtiff-dev)")
endif()
