# What an integrator installs: the two libraries with their headers, CMake
# package configurations (find_package(Vomek), find_package(Trelda)) and
# pkg-config files; natively also the udev rule, the PC/SC driver bundle,
# qxrun and qx-simd. CPack makes a Debian package of the native build and a
# zip of the Windows DLLs, import libraries and headers.
include(CMakePackageConfigHelpers)

set(QX_CONFIG_DIR lib/cmake)
set(QX_INCLUDE_DIR include/vomek)

# The libraries' interface as installed: their headers, and Trelda's use of Vomek.
target_include_directories(Vomek INTERFACE $<INSTALL_INTERFACE:${QX_INCLUDE_DIR}>)
target_include_directories(Trelda INTERFACE $<INSTALL_INTERFACE:${QX_INCLUDE_DIR}>)

# Trelda finds Vomek beside it wherever the two are unpacked.
if(NOT WIN32)
  set_target_properties(Trelda PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

foreach(lib Vomek Trelda)
  install(TARGETS ${lib} EXPORT ${lib}Targets
    RUNTIME DESTINATION bin
    LIBRARY DESTINATION lib
    ARCHIVE DESTINATION lib)
  install(EXPORT ${lib}Targets NAMESPACE ${lib}:: DESTINATION ${QX_CONFIG_DIR}/${lib})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/${lib}Config.cmake.in
    ${CMAKE_BINARY_DIR}/package/${lib}Config.cmake INSTALL_DESTINATION ${QX_CONFIG_DIR}/${lib})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/${lib}ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/${lib}Config.cmake ${CMAKE_BINARY_DIR}/package/${lib}ConfigVersion.cmake
    DESTINATION ${QX_CONFIG_DIR}/${lib})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/reader/vomek.h ${PROJECT_SOURCE_DIR}/reader/vomek_results.h
  ${PROJECT_SOURCE_DIR}/cardtx/trelda.h DESTINATION ${QX_INCLUDE_DIR})

if(NOT WIN32)
  # pkg-config: prefix taken from where the .pc file lies, so that a copy
  # unpacked elsewhere works with --define-prefix too.
  foreach(pc vomek trelda)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/package/${pc}.pc.in ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc DESTINATION lib/pkgconfig)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/platform/60-vomek-reader.rules DESTINATION lib/udev/rules.d)
  install(TARGETS qxrun qx-simd RUNTIME DESTINATION bin)
  # The bundle where pcscd looks for drivers (a path below the prefix).
  set(bundle lib/pcsc/drivers/vomek_ifd.bundle/Contents)
  install(FILES ${QX_IFD_BUNDLE_DIR}/Contents/Info.plist DESTINATION ${bundle})
  install(TARGETS vomek_ifd LIBRARY DESTINATION ${bundle}/Linux)
  install(FILES ${PROJECT_SOURCE_DIR}/pcsc/reader.conf.simulator DESTINATION share/doc/vomek/examples)
endif()

set(CPACK_PACKAGE_NAME vomek)
set(CPACK_PACKAGE_VENDOR "Vomek")
set(CPACK_PACKAGE_CONTACT "Vomek reader software <support@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Counter smart-card reader: libraries, PC/SC driver, tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vomek-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pcscd)
endif()
include(CPack)
