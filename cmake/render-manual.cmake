# Renders the manual page as plain text for readers without man(1): ASCII,
# formatted for an 80-column terminal, without the overstrike that marks bold
# and underlined words, and with CR LF line ends as Windows text files have.
#
#   cmake -DRENDERER=<groff|mandoc> -DPAGE=<page.1> -DOUTPUT=<page.txt>
#         -P render-manual.cmake
#
# A warning of the formatter fails the step, as compiler warnings do.
get_filename_component(kind "${RENDERER}" NAME_WE)
if(kind STREQUAL "groff")
  set(command "${RENDERER}" -ww -man -Tascii -P-c "${PAGE}")
elseif(kind STREQUAL "mandoc")
  set(command "${RENDERER}" -T ascii -W warning "${PAGE}")
else()
  message(FATAL_ERROR "render-manual: unknown formatter '${RENDERER}'")
endif()

execute_process(COMMAND ${command} OUTPUT_VARIABLE text ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "render-manual: ${kind} failed on ${PAGE}:\n${errors}")
endif()

string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
