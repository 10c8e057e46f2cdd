# cmake -DBUILD_DIR=... -DOUT=... -DVERSION=... -P check_deb.cmake
# Builds the Debian package as the README does (cpack -G DEB) and has
# lintian check it: no error and no warning.
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)
# cpack -G DEB packs with dpkg-deb and finds the libraries' packages with
# dpkg-shlibdeps.
qs_require_tools(dpkg-deb dpkg-shlibdeps lintian)
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B "${OUT}"
    --config "${BUILD_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${out}")
endif()
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1 OR NOT debs MATCHES "/quillsong_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "expected one quillsong_${VERSION}_<arch>.deb, found: ${debs}")
endif()

# What lintian would miss if it were gone from the package altogether.
execute_process(COMMAND ${DPKG_DEB} --contents "${debs}" OUTPUT_VARIABLE contents
  RESULT_VARIABLE rc)
foreach(path usr/bin/quillsong usr/share/doc/quillsong/changelog.gz
    usr/share/doc/quillsong/copyright usr/share/man/man1/quillsong.1.gz
    usr/share/metainfo/io.github.quillsong.quillsong.metainfo.xml
    usr/share/applications/quillsong.desktop)
  if(NOT rc EQUAL 0 OR NOT contents MATCHES " \\./${path}\n")
    message(FATAL_ERROR "the package lacks /${path}:\n${contents}")
  endif()
endforeach()

# Tests run as root, and lintian says it would rather not: that note goes
# to the error output and is no finding. Findings are lines "E: ", "W: ".
execute_process(COMMAND ${LINTIAN} --fail-on error,warning "${debs}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: " OR err MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian (${rc}):\n${out}${err}")
endif()
message(STATUS "lintian found no error and no warning in ${debs}\n${out}")
