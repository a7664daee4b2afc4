# bench_formlines compares with a leptonica morphological line removal in
# the same run.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LEPT QUIET IMPORTED_TARGET lept)
endif()
if(TARGET PkgConfig::LEPT)
  list(APPEND qx_bench_libs PkgConfig::LEPT)
else()
  set(qx_bench_missing "leptonica (libleptonica-dev)")
endif()
# The forms come from the generator of the tests.
list(APPEND qx_bench_incs ${CMAKE_SOURCE_DIR}/tests)
