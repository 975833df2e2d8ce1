# Installing and packaging. On Linux `cmake --install` puts bin/quelbrin, its
# manual page, and the README with the example programs in share/doc/quelbrin
# under the prefix, and CPack makes a Debian package of them
# (quelbrin_X.Y.Z_ARCH.deb). On Windows everything goes into one folder, the
# program beside its README, the examples, LICENSE and a plain-text copy of
# the manual page, and CPack makes a zip of it (quelbrin-X.Y.Z-win32.zip).

# The manual page is written by hand; the build fills in the version.
configure_file(man/quelbrin.1.in quelbrin.1 @ONLY)
set(quelbrin_manual ${CMAKE_CURRENT_BINARY_DIR}/quelbrin.1)

# The web page goes along when a built one is named (scripts/package builds
# it first): in the zip as web/, in the Debian package in
# /usr/share/quelbrin/web.
set(QUELBRIN_WEB_PAGE "" CACHE PATH "A built page folder (build-web/web) for the packages to hold")

set(CPACK_PACKAGE_NAME quelbrin)
set(CPACK_PACKAGE_VENDOR "the quelbrin developers")
set(CPACK_PACKAGE_CONTACT "the quelbrin developers <maintainers@users.noreply.c-seed-f65ecd50.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translate stack-machine code into 32-bit x86 assembly for NASM")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS quelbrin RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(DIRECTORY examples DESTINATION .)
  if(QUELBRIN_WEB_PAGE)
    install(DIRECTORY ${QUELBRIN_WEB_PAGE}/ DESTINATION web)
  endif()
  # Windows has no man(1): the page goes along as text, rendered by groff
  # on the build machine.
  find_program(QUELBRIN_GROFF groff)
  if(QUELBRIN_GROFF)
    add_custom_command(OUTPUT quelbrin.txt
      COMMAND ${QUELBRIN_GROFF} -man -Tascii -P-cbou ${quelbrin_manual} > quelbrin.txt
      DEPENDS ${quelbrin_manual} VERBATIM)
    add_custom_target(quelbrin_text_manual ALL DEPENDS quelbrin.txt)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quelbrin.txt DESTINATION .)
  else()
    message(STATUS "groff not found: the Windows zip goes without the text copy of the manual page")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quelbrin-${PROJECT_VERSION}-win32)
else()
  include(GNUInstallDirs)
  install(TARGETS quelbrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${quelbrin_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(QUELBRIN_WEB_PAGE)
    install(DIRECTORY ${QUELBRIN_WEB_PAGE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quelbrin/web)
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS nasm)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gcc-multilib, gcc-mingw-w64-i686")
  # The C library the executable needs, as dpkg-shlibdeps (dpkg-dev) finds
  # it; without that tool the package names no dependency.
  find_program(QUELBRIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(QUELBRIN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # Debian keeps manual pages compressed and the licence beside the package's
  # documents; that happens to the staged files only, not to `cmake --install`.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-layout.cmake)
  set(CPACK_QUELBRIN_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
include(CPack)
