# `cpack -G DEB` in the build folder makes the Debian package of everything installed above.
set(CPACK_PACKAGE_NAME qlx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QLX developers")
set(CPACK_PACKAGE_CONTACT "QLX maintainers <maintainers@qlx.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC software for wireless data loggers")
# The summary is the synopsis line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The shell qlx_v3shell identifies, reads out and configures battery-powered
wireless data loggers through USB radio dongles or network interfaces; the
viewer Trendix2 draws their CSV files as charts. qlx_conv converts readout and
parameter files from the command line, and qlx_netd serves the local dongles
over TCP as a network interface (with a systemd unit). Includes the user
manual, udev rules for the dongles and simulated dongles for trying
everything without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opening the manual, folders and CSV files goes through the desktop's handler.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# What Debian's helpers would add for the unit and the udev rules, written out since no helper
# runs here.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/prerm;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
