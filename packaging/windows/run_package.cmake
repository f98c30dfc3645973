# Runs package.py at build time (the packages target): SOURCE_DATE_EPOCH from
# the environment, or else the time of the last commit.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result)
  if(NOT git_result EQUAL 0 OR epoch STREQUAL "")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set and the last commit's time could not be read")
  endif()
endif()
set(sign)
if(NOT "$ENV{TRYOUT_SIGN_CERT}" STREQUAL "" OR NOT "$ENV{TRYOUT_SIGN_KEY}" STREQUAL "")
  set(sign --sign-cert "$ENV{TRYOUT_SIGN_CERT}" --sign-key "$ENV{TRYOUT_SIGN_KEY}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
    ${PYTHON} -B ${SCRIPT} --exe ${EXE} --icon ${ICON} --version ${VERSION} --arch ${ARCH} --out ${OUT} --wixl ${WIXL} ${sign}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packaging failed")
endif()
