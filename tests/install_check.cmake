# Installs the build tree into a scratch prefix, then builds and runs a small
# C program against the installed copy twice: through pkg-config and through
# find_package(Quenderlux).
# Arguments: BUILD_DIR, SOURCE_DIR (the consumer), WORK_DIR, LIBDIR, CC,
# CFLAGS (extra flags, e.g. sanitizers).
set(prefix ${WORK_DIR}/prefix)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
fresh_work_dir(${WORK_DIR})

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/quenderlux.h include/quenderlux_types.h ${LIBDIR}/libquenderlux.so ${LIBDIR}/pkgconfig/quenderlux.pc
        ${LIBDIR}/cmake/Quenderlux/QuenderluxConfig.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config" pkg-config --cflags --libs quenderlux)
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
separate_arguments(extra UNIX_COMMAND "${CFLAGS}")
run("compile (pkg-config)" ${CC} ${extra} ${SOURCE_DIR}/consumer.c ${pc_flags} -o ${WORK_DIR}/consumer_pc)
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
run("run (pkg-config)" ${WORK_DIR}/consumer_pc ${prefix}/${LIBDIR})
message(STATUS "pkg-config consumer: ${last_output}")

# find_package
file(REMOVE ${prefix}/${LIBDIR}/DebugLog.Log)
run("configure (find_package)" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake-build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${CFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CFLAGS}")
run("build (find_package)" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run("run (find_package)" ${WORK_DIR}/cmake-build/consumer ${prefix}/${LIBDIR})
message(STATUS "find_package consumer: ${last_output}")
