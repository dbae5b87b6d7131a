# valdex_man_page(TARGET <program> NAME <one-line description> [HELP_OPTION <option>])
#
# Makes the man page <program>.1 from the program's help and --version with
# help2man at build time, gzipped as Debian wants it, and installs it in
# man1/. The sections that help cannot give (exit status, environment, files,
# examples) come from docs/man/<program>.h2m. The program runs with a fixed console (80 columns, no colours), so
# the page does not depend on the terminal of the build. Without help2man,
# or when the programs can't run here (a cross build), there are no man
# pages and the configuration says so.
find_program(HELP2MAN_PROGRAM help2man)
find_program(GZIP_PROGRAM gzip)
if(CMAKE_CROSSCOMPILING)
    set(VALDEX_MAN_PAGES OFF)
    message(STATUS "Cross build: no man pages")
elseif(HELP2MAN_PROGRAM AND GZIP_PROGRAM)
    set(VALDEX_MAN_PAGES ON)
else()
    set(VALDEX_MAN_PAGES OFF)
    message(STATUS "help2man or gzip not found: no man pages")
endif()

function(valdex_man_page)
    cmake_parse_arguments(M "" "TARGET;NAME;HELP_OPTION" "" ${ARGN})
    if(NOT VALDEX_MAN_PAGES)
        return()
    endif()
    if(NOT M_HELP_OPTION)
        set(M_HELP_OPTION --help)
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${M_TARGET}.1)
    set(sections ${CMAKE_SOURCE_DIR}/docs/man/${M_TARGET}.h2m)
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1 QV_STDOUT_IS_TERMINAL=1 QV_STDOUT_WIDTH=80
                ${HELP2MAN_PROGRAM} --no-info --help-option=${M_HELP_OPTION}
                --name=${M_NAME} --include=${sections} --output=${page}
                $<TARGET_FILE:${M_TARGET}>
        COMMAND ${GZIP_PROGRAM} -9 -n -f ${page}
        DEPENDS ${M_TARGET} ${sections}
        COMMENT "Making the man page of ${M_TARGET}"
        VERBATIM)
    add_custom_target(${M_TARGET}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
