# bench_barcode compares BarcodeDetection through the zxing-cpp plug-in with
# zxing-cpp reading the same pixels; skipped without zxing-cpp.
if(QX_HAVE_ZXING)
  target_link_libraries(${name} PRIVATE PkgConfig::ZXING)
  target_compile_definitions(${name} PRIVATE QX_HAVE_ZXING=1 QX_PLUGIN_DIR="$<TARGET_FILE_DIR:quenderlux>")
  add_dependencies(${name} qxbarcode_zxing)
else()
  message(STATUS "zxing-cpp not found: bench_barcode runs without its peer")
endif()
