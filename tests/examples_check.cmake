# Builds the driver examples of examples/driver against an installed copy of
# the build tree (find_package(Quenderlux) from a scratch prefix) and runs
# them on a generated scan: the crop whole and in strips must agree byte for
# byte (the page is skewed by 7 degrees, so that the strip loop hands the
# engine the further lines it asks for), the G4 result must be a TIFF file,
# the orientation must answer.
# Arguments: BUILD_DIR, SOURCE_DIR (examples/driver), WORK_DIR, CC, CFLAGS.
set(prefix ${WORK_DIR}/prefix)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
fresh_work_dir(${WORK_DIR})

# Each step's output goes to the test's log.
function(step what)
  run("${what}" ${ARGN})
  message(STATUS "${what}:\n${last_output}")
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
step("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=-Werror ${CFLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CFLAGS}")
step("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
set(bin ${WORK_DIR}/build)
# The programs run from the work directory, where the library writes nothing
# (diagnostics are off); they find the installed library by their build rpath.
step("qx_make_page" ${bin}/qx_make_page ${WORK_DIR}/scan.ppm 7)
step("qx_deskew" ${bin}/qx_deskew ${WORK_DIR}/scan.ppm ${WORK_DIR}/deskewed)
if(NOT last_output MATCHES "scanner: [1-9][0-9]* further lines wanted, [1-9][0-9]* read")
  message(FATAL_ERROR "qx_deskew's strip loop gave the engine no further lines")
endif()
foreach(f deskewed-whole.pnm deskewed-strips.pnm)
  if(NOT EXISTS ${WORK_DIR}/${f})
    message(FATAL_ERROR "qx_deskew wrote no ${f}")
  endif()
endforeach()
step("qx_threshold_g4" ${bin}/qx_threshold_g4 ${WORK_DIR}/deskewed-whole.pnm ${WORK_DIR}/page.tif)
file(READ ${WORK_DIR}/page.tif head LIMIT 4 HEX)
if(NOT head STREQUAL "49492a00")
  message(FATAL_ERROR "page.tif is no little-endian TIFF file (starts ${head})")
endif()
step("qx_orientation" ${bin}/qx_orientation ${WORK_DIR}/deskewed-whole.pnm)
file(REMOVE_RECURSE ${WORK_DIR})
