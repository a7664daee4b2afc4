# bench_threshold compares with leptonica's Sauvola and Otsu adaptive
# thresholds in the same run.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LEPT QUIET IMPORTED_TARGET lept)
endif()
if(TARGET PkgConfig::LEPT)
  list(APPEND qx_bench_libs PkgConfig::LEPT)
else()
  set(qx_bench_missing "leptonica (libleptonica-dev)")
endif()
