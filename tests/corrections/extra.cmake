# The dewarping tests report Leptonica's single-page dewarping of the same
# curled page beside the library's own.
pkg_check_modules(LEPT IMPORTED_TARGET lept)
if(LEPT_FOUND)
  target_link_libraries(test_corrections PRIVATE PkgConfig::LEPT)
  target_compile_definitions(test_corrections PRIVATE QX_HAVE_LEPTONICA=1)
endif()
