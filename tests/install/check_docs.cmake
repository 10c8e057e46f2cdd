# cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P check_docs.cmake
# The installed manual page, changelog and copyright file: what Debian
# policy asks of them, and that the manual page says what it should.
include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)
qs_require_tools(gzip man lexgrog)
qs_install_fresh("${BUILD_DIR}" "${PREFIX}")
set(doc "${PREFIX}/share/doc/quillsong")
set(manpage "${PREFIX}/share/man/man1/quillsong.1.gz")

# gzip -9n: no file name or time stamp (flags and MTIME zero) and the
# extra-flags byte 2 that marks the best compression.
foreach(gz "${doc}/changelog.gz" "${manpage}")
  file(READ "${gz}" header LIMIT 10 HEX)
  if(NOT header STREQUAL "1f8b0800000000000203")
    message(FATAL_ERROR "${gz} is not compressed with gzip -9n (header ${header})")
  endif()
  execute_process(COMMAND ${GZIP} -t "${gz}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${gz} is damaged: ${err}")
  endif()
endforeach()

# A Debian changelog whose latest entry is this version.
execute_process(COMMAND ${GZIP} -dc "${doc}/changelog.gz" OUTPUT_VARIABLE log)
string(REPLACE "." "\\." v "${VERSION}")
if(NOT log MATCHES "^quillsong \\(${v}\\) [a-z]+; urgency=[a-z]+\n\n  \\* "
    OR NOT log MATCHES "\n -- [^\n]+ <[^>\n]+@[^>\n]+>  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ [0-9:]+ [+-][0-9]+\n")
  message(FATAL_ERROR "not a Debian changelog of ${VERSION}:\n${log}")
endif()

# Machine-readable copyright: the format line, every file covered, and the
# full text of the licence it names.
file(READ "${doc}/copyright" copyright)
foreach(wanted "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "\nFiles: \\*\nCopyright: [0-9]+ [^\n]+\nLicense: Expat\n"
    "\nLicense: Expat\n Permission is hereby granted")
  if(NOT copyright MATCHES "${wanted}")
    message(FATAL_ERROR "copyright file does not match ${wanted}:\n${copyright}")
  endif()
endforeach()

# The manual page is found by name in the installed tree, renders without
# a groff warning, and names the program, its lack of options and its keys.
set(env ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANPAGER=cat MANWIDTH=80)
execute_process(COMMAND ${env} ${MAN} --warnings -E UTF-8 -M "${PREFIX}/share/man" quillsong
  RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man quillsong failed (${rc}): ${warnings}")
endif()
# Spaces are collapsed: justification widens them.
string(REGEX REPLACE " +" " " page "${page}")
foreach(wanted "^QUILLSONG\\(1\\) " "\nNAME\n quillsong - karaoke and video player"
    "\nSYNOPSIS\n quillsong\n" "\nOPTIONS\n quillsong takes no options"
    "\n V Next audio track" "\n C Channel" "\n \\+ or = Key one semitone up"
    "\n - Key one semitone down" "\n 0 Back to the original key"
    "\n N End the current song" "\n Alt\\+Enter\n Full screen" "\n Esc Leave full screen"
    "\nQuillsong ${v} [A-Z][a-z]+ [0-9]+ QUILLSONG\\(1\\)\n$")
  if(NOT page MATCHES "${wanted}")
    message(FATAL_ERROR "man quillsong does not match ${wanted}:\n${page}")
  endif()
endforeach()
execute_process(COMMAND ${LEXGROG} "${manpage}" OUTPUT_VARIABLE whatis RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT whatis MATCHES ": \"quillsong - karaoke and video player")
  message(FATAL_ERROR "no whatis entry in the manual page: ${whatis}")
endif()
message(STATUS "changelog, copyright and manual page checked")
