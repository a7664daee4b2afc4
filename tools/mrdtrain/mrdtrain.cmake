# The model trainer of the zone reader, built on the library's internals.
# It is never run by the build or by CI; see tools/mrdtrain/README.md.
if(NOT TARGET mrdtrain)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  add_executable(mrdtrain ${CMAKE_SOURCE_DIR}/tools/mrdtrain/mrdtrain.cpp)
  target_include_directories(mrdtrain PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/api)
  target_link_libraries(mrdtrain PRIVATE quenderlux_static PkgConfig::FREETYPE Threads::Threads)
endif()
