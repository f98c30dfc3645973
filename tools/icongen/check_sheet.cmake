# Draws the icon again and checks that the contact sheet in docs/ is what the
# generator makes today.
#   cmake -DICONGEN=... -DSHEET=docs/icon-contact-sheet.png -DWORK=<dir> -P check_sheet.cmake
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ICONGEN} ${WORK}/Tryout.ico ${WORK}/icon-contact-sheet.png RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "icongen failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SHEET} ${WORK}/icon-contact-sheet.png RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${SHEET} is not what icongen draws: copy ${WORK}/icon-contact-sheet.png over it")
endif()
message(STATUS "${SHEET} matches the generator")
