# The README's C examples are the examples' code: every ```c block of
# README.md must stand, line for line, in one of the programs of
# examples/driver, which the examples test builds and runs against an
# installed copy. Lines are compared without their indentation; blank lines
# do not count.
# Arguments: README, EXAMPLES_DIR.
cmake_minimum_required(VERSION 3.20)

# The text with every line stripped of its indentation and trailing blanks,
# and without blank lines; lines end in a newline.
function(normalised text out)
  string(REGEX REPLACE "[ \t]*\n[ \t]*" "\n" text "\n${text}\n")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Semicolons would split the texts into CMake lists: they are compared as a
# placeholder.
file(READ ${README} readme)
string(REPLACE ";" "<semicolon>" readme "${readme}")
file(GLOB programs ${EXAMPLES_DIR}/*.c)
set(examples "")
foreach(p ${programs})
  file(READ ${p} code)
  string(REPLACE ";" "<semicolon>" code "${code}")
  normalised("${code}" code)
  string(APPEND examples "${code}")
endforeach()

set(count 0)
while(TRUE)
  string(FIND "${readme}" "```c\n" open)
  if(open EQUAL -1)
    break()
  endif()
  math(EXPR open "${open} + 5")
  string(SUBSTRING "${readme}" ${open} -1 readme)
  string(FIND "${readme}" "```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "README.md: a C example without its closing fence")
  endif()
  string(SUBSTRING "${readme}" 0 ${close} body)
  string(SUBSTRING "${readme}" ${close} -1 readme)
  math(EXPR count "${count} + 1")
  normalised("${body}" body)
  string(FIND "${examples}" "${body}" at)
  if(at EQUAL -1)
    string(REPLACE "<semicolon>" ";" body "${body}")
    message(FATAL_ERROR "README.md's C example ${count} stands in no program of ${EXAMPLES_DIR}:${body}")
  endif()
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "README.md holds no C example")
endif()
message(STATUS "${count} README examples found in ${EXAMPLES_DIR}")
