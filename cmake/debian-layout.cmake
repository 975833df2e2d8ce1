# Run by CPack on the files staged for the Debian package: the manual page
# compressed, as Debian keeps them, and the licence where Debian looks for a
# package's copyright.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
execute_process(COMMAND gzip -9n ${usr}/share/man/man1/quelbrin.1 COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${usr}/share/doc/quelbrin)
configure_file(${CPACK_QUELBRIN_LICENSE} ${usr}/share/doc/quelbrin/copyright COPYONLY)
