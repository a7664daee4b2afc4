# The demo program on its generated pages and on a given page with a
# resolution comment: it exits 0, draws its side-by-side PNG, takes the
# resolution from the file, and writes the library's log only with --debug;
# with --no-crop a page without a backing around it comes back whole.
# Arguments: DEMO (the program), WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
fresh_work_dir(${WORK_DIR})

function(demo out_var)
  execute_process(COMMAND ${DEMO} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qxdemo ${ARGN} exited ${rc}:\n${out}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

demo(out - ${WORK_DIR}/plain)
foreach(f side_by_side.png deskewed.ppm deskewed_strips.ppm deskewed_g4.tif sheetfed_input.ppm)
  if(NOT EXISTS ${WORK_DIR}/plain/${f})
    message(FATAL_ERROR "no ${f} in the demo's output")
  endif()
endforeach()
file(READ ${WORK_DIR}/plain/side_by_side.png png LIMIT 8 HEX)
if(NOT png STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "side_by_side.png is no PNG file")
endif()
file(GLOB_RECURSE stray ${WORK_DIR}/*.Log ${WORK_DIR}/*C:*)
if(stray)
  message(FATAL_ERROR "diagnostics without --debug: ${stray}")
endif()
if(NOT out MATCHES "strips = whole:  yes")
  message(FATAL_ERROR "the strip crop differs from the whole crop:\n${out}")
endif()

# A given page: the resolution comes from its "# dpi" comment, --dpi wins.
demo(out --debug ${WORK_DIR}/debug ${WORK_DIR}/plain/sheetfed_input.ppm ${WORK_DIR}/given)
if(NOT out MATCHES "resolution: +200 dpi \\(from the file\\)")
  message(FATAL_ERROR "the resolution was not read from the file:\n${out}")
endif()
if(NOT EXISTS ${WORK_DIR}/debug/DebugLog.Log)
  message(FATAL_ERROR "--debug wrote no DebugLog.Log")
endif()
demo(out --dpi 300 ${WORK_DIR}/plain/sheetfed_input.ppm ${WORK_DIR}/given300)
if(NOT out MATCHES "resolution: +300 dpi \\(--dpi\\)")
  message(FATAL_ERROR "--dpi was not taken:\n${out}")
endif()

# The generated text page fills its image (no backing): --no-crop keeps all
# of its 1200x1600 pixels.
demo(out --no-crop ${WORK_DIR}/plain/input.ppm ${WORK_DIR}/nocrop)
if(NOT out MATCHES "DeskewCrop: +message 0, status 0, 1200x1600")
  message(FATAL_ERROR "--no-crop did not give the page back whole:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
