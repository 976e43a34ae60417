# Install rules shared by the libraries and programs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Public headers go to one folder of their own, not to include/ itself:
# wave_format.h is too plain a name to put beside the system's.
set(HARKLING_INCLUDE_SUBDIR harkling)

# Installed programs find the libraries beside them ($ORIGIN/../lib);
# installed to a system prefix, where the loader looks anyway, they carry
# no RUNPATH at all. The build tree keeps its own absolute one.
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" HARKLING_SYSTEM_LIBDIR)
if(HARKLING_SYSTEM_LIBDIR EQUAL -1)
  file(RELATIVE_PATH HARKLING_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${HARKLING_BIN_TO_LIB}")
else()
  set(CMAKE_INSTALL_RPATH "")
endif()

# harkling_install_library(NAME DESCRIPTION TEXT HEADERS FILE... [REQUIRES_PRIVATE PKG...])
# installs shared library NAME with the project's version and SOVERSION,
# its public headers, NAME.pc for pkg-config and NAMEConfig.cmake for
# find_package(NAME), which defines harkling::NAME. One call per library.
function(harkling_install_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DESCRIPTION" "HEADERS;REQUIRES_PRIVATE")
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                           INSTALL_RPATH "")
  # The build tree's include folders and header-only helpers stay build-only;
  # installed, every header is in one folder.
  get_target_property(includes ${name} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(dir IN LISTS includes)
    if(dir MATCHES "^\\$<")
      list(APPEND wrapped "${dir}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${HARKLING_INCLUDE_SUBDIR}>")
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
  get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
  if(links)
    set(wrapped "")
    foreach(lib IN LISTS links)
      if(lib STREQUAL "wave_format")
        list(APPEND wrapped "$<BUILD_INTERFACE:${lib}>")
      else()
        list(APPEND wrapped "${lib}")
      endif()
    endforeach()
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${wrapped}")
  endif()

  install(TARGETS ${name} EXPORT ${name}Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  install(FILES ${ARG_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${HARKLING_INCLUDE_SUBDIR})

  set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(EXPORT ${name}Targets NAMESPACE harkling:: DESTINATION ${cmakedir})
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
       "# find_package(${name}) defines harkling::${name}.\n"
       "include(\"\${CMAKE_CURRENT_LIST_DIR}/${name}Targets.cmake\")\n")
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
          DESTINATION ${cmakedir})

  string(JOIN " " requires ${ARG_REQUIRES_PRIVATE})
  # Outside a system prefix the file finds the prefix from where it lies,
  # so a tree installed anywhere (or moved) is found through it.
  if(HARKLING_SYSTEM_LIBDIR EQUAL -1)
    file(RELATIVE_PATH up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" up "${up}")
    set(prefix "\${pcfiledir}/${up}")
  else()
    set(prefix "${CMAKE_INSTALL_PREFIX}")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
       "prefix=${prefix}\n"
       "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
       "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\n"
       "Name: ${name}\n"
       "Description: ${ARG_DESCRIPTION}\n"
       "Version: ${PROJECT_VERSION}\n"
       "Requires.private: ${requires}\n"
       "Cflags: -I\${includedir}/${HARKLING_INCLUDE_SUBDIR}\n"
       "Libs: -L\${libdir} -l${name}\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# harkling_install_program(TARGET...): programs go to bin/.
function(harkling_install_program)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
