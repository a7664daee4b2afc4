# bench_g4 compares with libtiff's G4 encoder in the same run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
target_link_libraries(${name} PRIVATE PkgConfig::TIFF)
