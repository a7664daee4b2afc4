# The orientation tests also read pages of the benchmark's committed page set.
target_compile_definitions(test_orientation PRIVATE QX_AOPAGES_DIR="${PROJECT_SOURCE_DIR}/bench/aopages"
                           QX_AOPAGES_FRESH_DIR="${PROJECT_SOURCE_DIR}/bench/aopages-fresh"
                           QX_AOPAGES_CHECK_DIR="${PROJECT_SOURCE_DIR}/bench/aopages-check"
                           QX_AOPAGES_PROBE_DIR="${PROJECT_SOURCE_DIR}/tests/orientation/pages")
# The outline template tests render Liberation glyphs with FreeType, as the
# table generator does.
if(NOT TARGET PkgConfig::FREETYPE)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
endif()
target_link_libraries(test_orientation PRIVATE PkgConfig::FREETYPE)
