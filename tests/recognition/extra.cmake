# With the zxing-cpp plug-in built, the barcode tests also run it and read
# the same pages with zxing-cpp itself.
if(QX_HAVE_ZXING)
  target_link_libraries(test_recognition PRIVATE PkgConfig::ZXING)
  target_compile_definitions(test_recognition PRIVATE QX_HAVE_ZXING=1
                             "QX_PLUGIN_DIR=\"$<TARGET_FILE_DIR:quenderlux>\"")
  add_dependencies(test_recognition qxbarcode_zxing)
endif()
# The zone tests render OCR-B pages with FreeType and turn pages with OpenCV.
include(${CMAKE_SOURCE_DIR}/tools/mrdtrain/mrdtrain.cmake)
include(${CMAKE_SOURCE_DIR}/bench/opencv.cmake)
target_link_libraries(test_recognition PRIVATE PkgConfig::FREETYPE qx_opencv)
target_compile_definitions(test_recognition PRIVATE "QX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
# The zone reading is compared with tesseract on the same strips.
pkg_check_modules(TESSERACT IMPORTED_TARGET tesseract)
if(TESSERACT_FOUND)
  target_link_libraries(test_recognition PRIVATE PkgConfig::TESSERACT)
  target_compile_definitions(test_recognition PRIVATE QX_HAVE_TESSERACT=1)
endif()
