# What `cmake --install` puts under the prefix for an application that
# embeds the engine: the shared libraries, the headers as the tree's
# includes name them (below include/pendrel), the example plug-ins
# (lib/pendrel/plugins), a CMake package (find_package(Pendrel)) and a
# pkg-config file (pendrel.pc).
include(GNUInstallDirs)
set(PENDREL_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/pendrel)
set(PENDREL_INSTALL_PLUGINS ${CMAKE_INSTALL_LIBDIR}/pendrel/plugins)

# The renderer's factory and the application-side callbacks as libraries an
# application links; in the tree, programs and tests keep taking their
# objects beside the renderer's code of their choice.
add_library(pendrel_lumofactory SHARED $<TARGET_OBJECTS:lumofactory>)
set_target_properties(pendrel_lumofactory PROPERTIES OUTPUT_NAME lumofactory)
target_link_libraries(pendrel_lumofactory PUBLIC pendrel PRIVATE GLEW::GLEW Qt5::Gui Freetype::Freetype
                      PkgConfig::HARFBUZZ)
add_library(pendrel_callbacks SHARED ${PROJECT_SOURCE_DIR}/siblings/project/application/SimpleCallbacks.cpp)
set_target_properties(pendrel_callbacks PROPERTIES OUTPUT_NAME kavocallbacks)
target_compile_options(pendrel_callbacks PRIVATE -Wall -Wextra)
target_link_libraries(pendrel_callbacks PUBLIC kavoproject)

set(_libraries pendrel kavoproject kavomedia kavomodel sarvo pendrel_lumofactory pendrel_callbacks)
if(TARGET tesmer)
  list(APPEND _libraries tesmer)
endif()
set_target_properties(pendrel PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Installed, each finds the others beside itself.
set_target_properties(${_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${_libraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The Unicode character data sits beside the engine's library.
foreach(_file UnicodeData.txt BidiBrackets.txt)
  if(EXISTS ${PENDREL_UNICODE_DATA_DIR}/${_file})
    install(FILES ${PENDREL_UNICODE_DATA_DIR}/${_file} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()

# Headers, at the paths the tree's own includes use.
foreach(_dir engine foundation modules platform ofx ae sdk siblings)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${_dir} DESTINATION ${PENDREL_INSTALL_INCLUDE}
          FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp"
          PATTERN "testing" EXCLUDE PATTERN "CMakeFiles" EXCLUDE)
endforeach()

# The example plug-ins, as a host finds them in one folder (the folder
# examples/CMakeLists.txt builds them into).
set(_plugins_built ${CMAKE_BINARY_DIR}/examples)
install(CODE "
  file(GLOB_RECURSE _plugins LIST_DIRECTORIES false RELATIVE \"${_plugins_built}\"
       \"${_plugins_built}/*.kvpl\" \"${_plugins_built}/*.aex\"
       \"${_plugins_built}/*.ofx\" \"${_plugins_built}/AEList.ini\")
  foreach(_p \${_plugins})
    get_filename_component(_d \"\${_p}\" DIRECTORY)
    file(INSTALL \"${_plugins_built}/\${_p}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${PENDREL_INSTALL_PLUGINS}/\${_d}\" USE_SOURCE_PERMISSIONS)
  endforeach()
")

# A sanitized build's libraries need the sanitizers' runtime first in the
# program that loads them.
set(PENDREL_PACKAGE_LINK_OPTIONS "")
if(PENDREL_SANITIZE)
  set(PENDREL_PACKAGE_LINK_OPTIONS "-fsanitize=address,undefined")
endif()

include(CMakePackageConfigHelpers)
set(_package ${CMAKE_BINARY_DIR}/package)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/PendrelConfig.cmake.in
  ${_package}/PendrelConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pendrel
  PATH_VARS PENDREL_INSTALL_INCLUDE PENDREL_INSTALL_PLUGINS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${_package}/PendrelConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${_package}/PendrelConfig.cmake ${_package}/PendrelConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pendrel)
# The prefix as seen from the file, so that --prefix at install time holds.
file(RELATIVE_PATH PENDREL_PC_UP /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/pendrel.pc.in ${_package}/pendrel.pc @ONLY)
install(FILES ${_package}/pendrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
