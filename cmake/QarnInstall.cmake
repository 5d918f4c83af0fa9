# SPDX-License-Identifier: MIT
# cmake --install: the headers, the libraries (QarnLib and QarnStream), the
# qarn and qarn-gif tools and their manual pages, a CMake package
# (find_package(QarnLib)) and pkg-config files (qarn.pc, qarn-stream.pc).
# Every path in the package and in qarn.pc is relative to where
# they were installed, so the installed tree may be moved as a whole. The
# targets carry their include directory themselves (src/CMakeLists.txt), so
# install(TARGETS) names none.
include(CMakePackageConfigHelpers)

set(qarn_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/QarnLib)
set(qarn_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/include/qarn.h ${PROJECT_SOURCE_DIR}/include/qarn.hpp
              ${PROJECT_SOURCE_DIR}/include/qarn_gif.hpp ${PROJECT_SOURCE_DIR}/include/qarn_util.h
              ${PROJECT_SOURCE_DIR}/include/qarn_stream.h ${PROJECT_SOURCE_DIR}/include/qarn_stream.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(qarn_installed_libraries "")
foreach(library IN ITEMS QarnLib QarnLibStatic QarnStream QarnStreamStatic)
  if(TARGET ${library})
    list(APPEND qarn_installed_libraries ${library})
  endif()
endforeach()
install(TARGETS ${qarn_installed_libraries} EXPORT QarnLibTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT QarnLibTargets NAMESPACE QarnLib:: DESTINATION ${qarn_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QarnLibConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QarnLibConfig.cmake
                              INSTALL_DESTINATION ${qarn_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QarnLibConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QarnLibConfig.cmake ${PROJECT_BINARY_DIR}/QarnLibConfigVersion.cmake
        DESTINATION ${qarn_package_dir})

# qarn.pc finds the prefix from its own place (${pcfiledir}).
file(RELATIVE_PATH qarn_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${qarn_pkgconfig_dir} ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH qarn_prefix_to_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH qarn_prefix_to_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
string(REGEX REPLACE "/$" "" qarn_pc_to_prefix "${qarn_pc_to_prefix}")
foreach(pc IN ITEMS qarn qarn-stream)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${qarn_pkgconfig_dir})
endforeach()

foreach(tool IN ITEMS qarn qarn-gif)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/tools/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The licence and the changes, where the platform keeps a package's documents.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
