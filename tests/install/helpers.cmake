# qs_install_fresh(<build dir> <prefix>): installs the build into an empty prefix.
function(qs_install_fresh build prefix)
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed: ${out}")
  endif()
endfunction()

# qs_require_tools(<program>...): sets DPKG_DEB for dpkg-deb and so on. A
# missing program reports the test as skipped (the caller's script ends).
macro(qs_require_tools)
  foreach(name ${ARGN})
    string(MAKE_C_IDENTIFIER "${name}" var)
    string(TOUPPER "${var}" var)
    find_program(${var} ${name})
    if(NOT ${var})
      message("QS_SKIP: ${name} is not installed (scripts/setup.sh installs it)")
      return()
    endif()
  endforeach()
endmacro()
