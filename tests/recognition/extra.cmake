# With the zxing-cpp plug-in built, the barcode tests also run it and read
# the same pages with zxing-cpp itself.
if(QX_HAVE_ZXING)
  target_link_libraries(test_recognition PRIVATE PkgConfig::ZXING)
  target_compile_definitions(test_recognition PRIVATE QX_HAVE_ZXING=1
                             "QX_PLUGIN_DIR=\"$<TARGET_FILE_DIR:quenderlux>\"")
  add_dependencies(test_recognition qxbarcode_zxing)
endif()
