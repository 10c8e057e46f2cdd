# cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DSOURCE_DIR=... -P check_metainfo.cmake
# The installed AppStream metadata: valid alone and together with the
# desktop entry and icons beside it, and saying what software centres show.
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)
qs_require_tools(appstreamcli)
qs_install_fresh("${BUILD_DIR}" "${PREFIX}")
set(id io.github.quillsong.quillsong)
set(metainfo "${PREFIX}/share/metainfo/${id}.metainfo.xml")

# --strict fails on any issue above the pedantic ones; none may be listed.
foreach(command "validate;${metainfo}" "validate-tree;${PREFIX}")
  execute_process(COMMAND ${APPSTREAMCLI} ${command} --no-net --strict
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "(^|\n) *[EWI]: " OR NOT out MATCHES "Validation was successful")
    list(JOIN command " " shown)
    message(FATAL_ERROR "appstreamcli ${shown} (${rc}):\n${out}")
  endif()
endforeach()

file(READ "${metainfo}" xml)
foreach(wanted "<id>${id}</id>" "<launchable type=\"desktop-id\">quillsong.desktop</launchable>"
    "<content_rating type=\"oars-1.1\"/>" "<release version=\"${VERSION}\" "
    "<name xml:lang=\"zh_CN\">" "<summary xml:lang=\"zh_CN\">" "<p xml:lang=\"zh_CN\">")
  string(FIND "${xml}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${metainfo} lacks ${wanted}")
  endif()
endforeach()

# Each screenshot is one of the project's pictures in docs/, at its size
# (PNG width and height: big-endian words at bytes 16 and 20).
string(REGEX MATCHALL "<image type=\"source\" width=\"[0-9]+\" height=\"[0-9]+\">https://[^<]+</image>"
  images "${xml}")
list(LENGTH images count)
if(count LESS 1)
  message(FATAL_ERROR "${metainfo} has no screenshots")
endif()
foreach(image ${images})
  string(REGEX MATCH "width=\"([0-9]+)\" height=\"([0-9]+)\">https://[^<]+/docs/([^/<]+)<" _ "${image}")
  set(png "${SOURCE_DIR}/docs/${CMAKE_MATCH_3}")
  if(NOT CMAKE_MATCH_3 OR NOT EXISTS "${png}")
    message(FATAL_ERROR "screenshot is not a picture in docs/: ${image}")
  endif()
  set(w ${CMAKE_MATCH_1})
  set(h ${CMAKE_MATCH_2})
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 pw)
  string(SUBSTRING "${header}" 40 8 ph)
  math(EXPR pw "0x${pw}")
  math(EXPR ph "0x${ph}")
  if(NOT pw EQUAL w OR NOT ph EQUAL h)
    message(FATAL_ERROR "${image}: the picture is ${pw}x${ph}")
  endif()
endforeach()
message(STATUS "metainfo valid, ${count} screenshots checked")
