# bench_cropdeskew compares with the OpenCV and leptonica recipes that find,
# deskew and crop the document, and its chain with libtiff's G4 coder, on
# the same page in the same run.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LEPT QUIET IMPORTED_TARGET lept)
  pkg_check_modules(TIFF QUIET IMPORTED_TARGET libtiff-4)
endif()
if(TARGET PkgConfig::LEPT AND TARGET PkgConfig::TIFF)
  list(APPEND qx_bench_libs PkgConfig::LEPT PkgConfig::TIFF)
else()
  set(qx_bench_missing "leptonica and libtiff (libleptonica-dev, libtiff-dev)")
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_libs qx_opencv)
elseif(NOT qx_bench_missing)
  set(qx_bench_missing "OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
