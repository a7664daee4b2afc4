# bench_barcode compares BarcodeDetection through the zxing-cpp plug-in with
# zxing-cpp reading the same pixels.
if(QX_HAVE_ZXING)
  list(APPEND qx_bench_libs PkgConfig::ZXING)
  list(APPEND qx_bench_defs QX_HAVE_ZXING=1 "QX_PLUGIN_DIR=\"$<TARGET_FILE_DIR:quenderlux>\"")
else()
  set(qx_bench_missing zxing-cpp)
endif()
