# The module graph of the library, as the build enforces it.
#
# Every module folder is an object library of its own. Its sources compile
# against one include root in the build tree, ${QX_MODULE_ROOTS}/<module>,
# that holds symbolic links and nothing else:
#   <module>/<file>   every header of the module's own folder;
#   <used>/<face>     the face headers of each module it may use, and the
#                     headers those face headers include in turn.
# The source tree itself is on no module's include path, so an include of a
# module that is not on the list, or of another module's private header, is
# not found and the compile fails. The include check (check_includes.cmake,
# run before each module's compile) refuses what the roots cannot stop:
# relative ("../x.h"), absolute and bare names.
#
# qx_module(<name> [ENGINE] [USES <module>...] [FACE <header>...] [FACE_ALL])
#   declares a module in building order: ENGINE adds core and toolkit to its
#   list; FACE names the headers other modules may include (default
#   <name>.h), FACE_ALL offers all its headers. A folder without sources
#   (a layer not yet filled) declares its face and makes no target.
# qx_modules_finish() after the last declaration fills the include roots,
# adding the faces of the QX_PENDING_EDGES entries.

set(QX_MODULE_ROOTS ${PROJECT_BINARY_DIR}/module_roots)
set(QX_MODULE_NAMES)
set(QX_MODULE_TARGETS)

# Links `header` (module-qualified, "<m>/<file>") into `root`, followed by
# the module headers it includes, once each.
function(_qx_link_header root header)
  if(EXISTS ${root}/${header} OR IS_SYMLINK ${root}/${header})
    return()
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
    message(FATAL_ERROR "module face header ${header} does not exist")
  endif()
  get_filename_component(dir ${root}/${header} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/[^\"]+\"")
  foreach(l ${lines})
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" inc "${l}")
    string(REGEX REPLACE "/.*" "" m "${inc}")
    if(m IN_LIST QX_MODULE_NAMES)
      _qx_link_header(${root} ${inc})
    endif()
  endforeach()
endfunction()

function(qx_module name)
  cmake_parse_arguments(M "ENGINE;FACE_ALL" "" "USES;FACE" ${ARGN})
  set(uses ${M_USES})
  if(M_ENGINE)
    list(PREPEND uses core toolkit)
  endif()
  foreach(u ${uses})
    if(NOT u IN_LIST QX_MODULE_NAMES)
      message(FATAL_ERROR "module ${name} uses ${u}, which is not declared before it")
    endif()
  endforeach()
  set(dir ${PROJECT_SOURCE_DIR}/${name})
  file(GLOB own_headers CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.inc)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(M_FACE_ALL)
    set(face)
    foreach(h ${own_headers})
      get_filename_component(f ${h} NAME)
      list(APPEND face ${name}/${f})
    endforeach()
  elseif(M_FACE)
    list(TRANSFORM M_FACE PREPEND ${name}/ OUTPUT_VARIABLE face)
  elseif(EXISTS ${dir}/${name}.h)
    set(face ${name}/${name}.h)
  else()
    set(face)
  endif()
  set_property(GLOBAL PROPERTY QX_FACE_${name} ${face})
  set_property(GLOBAL PROPERTY QX_USES_${name} ${uses})
  set(QX_MODULE_NAMES ${QX_MODULE_NAMES} ${name} PARENT_SCOPE)
  if(NOT sources)
    return()
  endif()

  add_library(qx_${name} OBJECT ${sources})
  target_include_directories(qx_${name} PRIVATE ${QX_MODULE_ROOTS}/${name})
  target_compile_definitions(qx_${name} PRIVATE QX_BUILDING_LIBRARY)
  # The optimisation level is the build type's (CMAKE_BUILD_TYPE), not forced.
  target_compile_options(qx_${name} PRIVATE -Wall -Wextra)
  if(QX_WERROR)
    # The library's own objects only: tests and benchmarks keep plain warnings.
    target_compile_options(qx_${name} PRIVATE -Werror -Wshadow -Wconversion -Wmissing-declarations)
  endif()
  foreach(u ${uses})
    if(TARGET qx_${u})
      target_link_libraries(qx_${name} PRIVATE qx_${u})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY QX_SOURCES_${name} ${sources} ${own_headers})
  set(QX_MODULE_TARGETS ${QX_MODULE_TARGETS} qx_${name} PARENT_SCOPE)
endfunction()

# After the last module: fills each module's include root (its own headers,
# the faces of the modules it uses and of its pending edges) and sets up its
# include check.
function(qx_modules_finish)
  foreach(p ${QX_PENDING_EDGES})
    if(NOT p MATCHES "^([a-z0-9_]+)->([a-z0-9_]+)$" OR NOT CMAKE_MATCH_1 IN_LIST QX_MODULE_NAMES
       OR NOT CMAKE_MATCH_2 IN_LIST QX_MODULE_NAMES)
      message(FATAL_ERROR "QX_PENDING_EDGES: ${p} is not <module>-><module>")
    endif()
  endforeach()
  foreach(name ${QX_MODULE_NAMES})
    if(NOT TARGET qx_${name})
      continue()
    endif()
    get_property(uses GLOBAL PROPERTY QX_USES_${name})
    foreach(p ${QX_PENDING_EDGES})
      if(p MATCHES "^${name}->(.+)$")
        list(APPEND uses ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(dir ${PROJECT_SOURCE_DIR}/${name})
    set(root ${QX_MODULE_ROOTS}/${name})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${name})
    get_property(files GLOBAL PROPERTY QX_SOURCES_${name})
    foreach(h ${files})
      if(h MATCHES "\\.(h|inc)$")
        get_filename_component(f ${h} NAME)
        file(CREATE_LINK ${h} ${root}/${name}/${f} SYMBOLIC)
      endif()
    endforeach()
    foreach(u ${uses})
      get_property(uface GLOBAL PROPERTY QX_FACE_${u})
      foreach(h ${uface})
        _qx_link_header(${root} ${h})
      endforeach()
    endforeach()
    # The public header finds its types header beside it, as in the install.
    if(EXISTS ${root}/api/quenderlux.h AND NOT EXISTS ${root}/api/quenderlux_types.h)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/core/quenderlux_types.h ${root}/api/quenderlux_types.h SYMBOLIC)
    endif()
    set_property(GLOBAL PROPERTY QX_ROOT_${name} ${root})

    string(REPLACE ";" "," modules "${QX_MODULE_NAMES}")
    set(stamp ${PROJECT_BINARY_DIR}/module_checks/${name}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DMODULE=${name} -DDIR=${dir} -DMODULES=${modules} -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
      COMMENT "Checking the includes of ${name}/" VERBATIM)
    add_custom_target(qx_${name}_includes DEPENDS ${stamp})
    add_dependencies(qx_${name} qx_${name}_includes)
  endforeach()
endfunction()

# An object library that is built only on request, compiled in the context
# of `module` (its include root, definitions and warnings): the module graph
# test builds it and expects the compile to fail or to pass.
function(qx_module_probe target module source)
  get_property(root GLOBAL PROPERTY QX_ROOT_${module})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(${target} PRIVATE ${root})
  target_compile_definitions(${target} PRIVATE QX_BUILDING_LIBRARY)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
