# The JPEG benchmark measures libjpeg-turbo in the same run: link it here
# (the library itself only loads it at run time).
find_path(QX_BENCH_JPEG_INCLUDE jpeglib.h)
find_library(QX_BENCH_JPEG_LIB jpeg)
if(QX_BENCH_JPEG_INCLUDE AND QX_BENCH_JPEG_LIB)
  list(APPEND qx_bench_libs ${QX_BENCH_JPEG_LIB})
else()
  set(qx_bench_missing "libjpeg-turbo (libjpeg-dev)")
endif()
