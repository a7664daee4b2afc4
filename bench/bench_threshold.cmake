# bench_threshold compares with leptonica's Sauvola and Otsu adaptive
# thresholds in the same run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEPT REQUIRED IMPORTED_TARGET lept)
target_link_libraries(${name} PRIVATE PkgConfig::LEPT)
