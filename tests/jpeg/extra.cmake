# The JPEG tests check the codec against libjpeg-turbo itself, linked into
# the test program (the library only loads it at run time), and load two
# stand-in libraries: one whose every coding fails, one that lacks an entry.
target_link_libraries(test_jpeg PRIVATE jpeg)
add_library(qx_fake_libjpeg MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_libjpeg.c)
add_library(qx_fake_libjpeg_incomplete MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_libjpeg.c)
target_compile_definitions(qx_fake_libjpeg_incomplete PRIVATE FAKE_WITHOUT_MEM_SRC)
add_dependencies(test_jpeg qx_fake_libjpeg qx_fake_libjpeg_incomplete)
target_compile_definitions(test_jpeg PRIVATE
  QX_FAKE_LIBJPEG="$<TARGET_FILE:qx_fake_libjpeg>"
  QX_FAKE_LIBJPEG_INCOMPLETE="$<TARGET_FILE:qx_fake_libjpeg_incomplete>")
set_target_properties(qx_fake_libjpeg qx_fake_libjpeg_incomplete PROPERTIES C_VISIBILITY_PRESET default)
