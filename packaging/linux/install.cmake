# `cmake --install` of the native program (included from app/CMakeLists.txt):
# the program, its desktop entry, its icon in every size the icon generator
# draws, its AppStream metainfo and its manual page, at the places that
# GNUInstallDirs names. Nothing installed refers back to the build tree.
include(GNUInstallDirs)

# The program finds its data folder from its own: <prefix>/bin/tryout takes
# "StartUp" from <prefix>/share/tryout/StartUp (ui/unix/folders.h).
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATAROOTDIR STREQUAL "share")
  message(WARNING "tryout looks for its StartUp folder in ../share/tryout from the folder it lies in; with "
    "CMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR} and CMAKE_INSTALL_DATAROOTDIR=${CMAKE_INSTALL_DATAROOTDIR} "
    "an installed StartUp folder is not found")
endif()

# The desktop's name for the program, the same reverse-domain identifier as
# the Windows version record's ProgramID.
set(TRYOUT_APP_ID example.tryout.Tryout)
set(TRYOUT_LINUX_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS tryout RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TRYOUT_LINUX_DIR}/${TRYOUT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${TRYOUT_LINUX_DIR}/${TRYOUT_APP_ID}.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/${TRYOUT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TRYOUT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS TRYOUT_ICON_SIZES)
  install(FILES ${TRYOUT_ICON_PNG_DIR}/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TRYOUT_APP_ID}.png)
endforeach()
configure_file(${TRYOUT_LINUX_DIR}/tryout.1.in ${CMAKE_CURRENT_BINARY_DIR}/tryout.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tryout.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The icon is drawn at build time: `cmake --install` after `cmake --build`.
add_custom_target(tryout_icon_pngs ALL DEPENDS ${TRYOUT_ICON_PNGS})
