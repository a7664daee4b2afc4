# The JPEG tests check the codec against libjpeg-turbo itself, linked into
# the test program (the library only loads it at run time), and load two
# stand-in libraries: one whose every coding fails, one that lacks an entry,
# one whose compressions fail only when they are finished.
target_link_libraries(test_jpeg PRIVATE jpeg)
add_library(qx_fake_libjpeg MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_libjpeg.c)
add_library(qx_fake_libjpeg_incomplete MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_libjpeg.c)
target_compile_definitions(qx_fake_libjpeg_incomplete PRIVATE FAKE_WITHOUT_MEM_SRC)
add_library(qx_fake_libjpeg_finish MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_libjpeg.c)
target_compile_definitions(qx_fake_libjpeg_finish PRIVATE FAKE_FAIL_AT_FINISH)
add_dependencies(test_jpeg qx_fake_libjpeg qx_fake_libjpeg_incomplete qx_fake_libjpeg_finish)
target_compile_definitions(test_jpeg PRIVATE
  QX_FAKE_LIBJPEG="$<TARGET_FILE:qx_fake_libjpeg>"
  QX_FAKE_LIBJPEG_INCOMPLETE="$<TARGET_FILE:qx_fake_libjpeg_incomplete>"
  QX_FAKE_LIBJPEG_FINISH="$<TARGET_FILE:qx_fake_libjpeg_finish>")
set_target_properties(qx_fake_libjpeg qx_fake_libjpeg_incomplete qx_fake_libjpeg_finish
  PROPERTIES C_VISIBILITY_PRESET default)
