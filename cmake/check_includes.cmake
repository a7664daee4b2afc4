# The include check of one module folder, run before the module compiles
# (see QuenderluxModules.cmake). A project header is included by its
# module-qualified name, "<module>/<file>", so that only the module's include
# root can resolve it. Refused: a relative name ("../api/frame.h",
# "./x.h"), an absolute one, a bare one ("frame.h": it would be found beside
# the including file, whatever the graph allows), and a first component that
# is not a module. The one bare name is the public header's own include of
# its types header, which sits beside it in the install.
# Arguments: MODULE, DIR (the folder), MODULES (the declared modules,
# comma-separated), STAMP (touched when the folder passes; optional).
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" MODULES "${MODULES}")
file(GLOB files ${DIR}/*.cpp ${DIR}/*.c ${DIR}/*.h ${DIR}/*.inc)
set(bad)
foreach(f ${files})
  get_filename_component(name ${f} NAME)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(l ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${l}")
    if(MODULE STREQUAL "api" AND name STREQUAL "quenderlux.h" AND inc STREQUAL "quenderlux_types.h")
      continue()
    endif()
    set(why)
    if(inc MATCHES "(^|/)\\.\\.?/")
      set(why "relative")
    elseif(inc MATCHES "^/")
      set(why "absolute")
    elseif(NOT inc MATCHES "/")
      set(why "bare name")
    else()
      string(REGEX REPLACE "/.*" "" first "${inc}")
      if(NOT first IN_LIST MODULES)
        set(why "not a module")
      endif()
    endif()
    if(why)
      list(APPEND bad "${MODULE}/${name}: #include \"${inc}\" (${why})")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n  " bad "${bad}")
  message(FATAL_ERROR "Includes that bypass the module include roots:\n  ${bad}")
endif()
if(STAMP)
  get_filename_component(stamp_dir ${STAMP} DIRECTORY)
  file(MAKE_DIRECTORY ${stamp_dir})
  file(TOUCH ${STAMP})
endif()
