# cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATE=... -P check_install.cmake
if(NOT VALIDATE)
  message(FATAL_ERROR "desktop-file-validate is missing (scripts/setup.sh installs it)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)
qs_install_fresh("${BUILD_DIR}" "${PREFIX}")

include(GNUInstallDirs)
set(bin "${PREFIX}/${CMAKE_INSTALL_BINDIR}/quillsong")
set(share "${PREFIX}/${CMAKE_INSTALL_DATADIR}")
if(NOT EXISTS "${bin}" OR IS_DIRECTORY "${bin}")
  message(FATAL_ERROR "no program at ${bin}")
endif()
execute_process(COMMAND test -x "${bin}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${bin} is not executable")
endif()

# The desktop entry: valid, with no warning either, and saying what it should.
set(entry "${share}/applications/quillsong.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no desktop entry at ${entry}")
endif()
execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(STRINGS "${entry}" lines ENCODING UTF-8)
foreach(wanted "Type=Application" "Exec=quillsong" "Icon=quillsong"
    "Categories=AudioVideo;Player;Video;" "Terminal=false")
  list(FIND lines "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks the line ${wanted}")
  endif()
endforeach()
list(FILTER lines INCLUDE REGEX "^Name(\\[zh_CN\\])?=")
list(LENGTH lines names)
if(NOT names EQUAL 2)
  message(FATAL_ERROR "desktop entry needs Name= and Name[zh_CN]=, has: ${lines}")
endif()

# The icon at every size, each PNG really that size (width and height are
# the big-endian words at bytes 16 and 20 of the header).
foreach(size 16 32 48 64 128 256)
  set(icon "${share}/icons/hicolor/${size}x${size}/apps/quillsong.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "no icon at ${icon}")
  endif()
  file(READ "${icon}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 magic)
  string(SUBSTRING "${header}" 32 8 w)
  string(SUBSTRING "${header}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "${icon} is not a ${size}x${size} PNG (${w}x${h})")
  endif()
endforeach()
set(svg "${share}/icons/hicolor/scalable/apps/quillsong.svg")
file(READ "${svg}" text)
if(NOT text MATCHES "^<svg " OR NOT text MATCHES "</svg>\n$")
  message(FATAL_ERROR "${svg} is not an SVG picture")
endif()

# Nothing but these: no tests, benchmarks or libraries are installed. The
# documents and the metadata are checked by tst_install_docs and
# tst_install_metainfo.
set(expected bin/quillsong share/applications/quillsong.desktop
  share/doc/quillsong/changelog.gz share/doc/quillsong/copyright
  share/man/man1/quillsong.1.gz share/metainfo/io.github.quillsong.quillsong.metainfo.xml
  share/icons/hicolor/scalable/apps/quillsong.svg)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/quillsong.png)
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: ${installed}\nexpected: ${expected}")
endif()
message(STATUS "installed and checked: ${installed}")
