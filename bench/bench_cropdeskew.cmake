# bench_cropdeskew compares with leptonica's skew search and rotation
# (pixFindSkew + pixRotate) and with OpenCV's minAreaRect + warpAffine on the
# same page in the same run.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LEPT QUIET IMPORTED_TARGET lept)
endif()
if(TARGET PkgConfig::LEPT)
  list(APPEND qx_bench_libs PkgConfig::LEPT)
  list(APPEND qx_bench_incs ${PROJECT_SOURCE_DIR}/tests)
else()
  set(qx_bench_missing "leptonica (libleptonica-dev)")
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/opencv.cmake)
if(TARGET qx_opencv)
  list(APPEND qx_bench_libs qx_opencv)
elseif(NOT qx_bench_missing)
  set(qx_bench_missing "OpenCV core and imgproc (libopencv-imgproc-dev)")
endif()
