# The filled-in forms are compared with leptonica's morphological line
# removal on the same pages.
pkg_check_modules(LEPT IMPORTED_TARGET lept)
if(LEPT_FOUND)
  target_link_libraries(test_formlines PRIVATE PkgConfig::LEPT)
  target_compile_definitions(test_formlines PRIVATE QX_HAVE_LEPTONICA=1)
endif()
