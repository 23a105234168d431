# One library per subsystem folder, built from every source below it, so that
# later work only adds files. A folder without sources yet is an interface
# library with the same name, so dependants link it either way.
#   pendrel_add_folder_library(name [SHARED] [DIR d] [EXCLUDE regex]
#                              [LINK libs...] [DEFINES defs...])
# Sources of a library compiled together per compiler run: a unity batch
# parses the shared headers once and emits each inline function once, which
# more than halves the sanitized build (32 files a batch cost a third less
# library compile time than 8 with three jobs). A helper of file scope needs
# a name of its own within its library, and a file's macros end with it
# (#undef).
set(PENDREL_UNITY_LIBS 32 CACHE STRING "Library sources compiled together per compiler run (0 or 1: one by one)")

function(pendrel_add_folder_library name)
  cmake_parse_arguments(ARG "SHARED" "DIR;EXCLUDE" "LINK;DEFINES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(_srcs)
    if(ARG_SHARED)
      add_library(${name} SHARED ${_srcs})
    else()
      add_library(${name} STATIC ${_srcs})
    endif()
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    if(PENDREL_UNITY_LIBS GREATER 1)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PENDREL_UNITY_LIBS})
    endif()
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${name} ${_scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${_scope} ${ARG_LINK})
  if(ARG_DEFINES)
    target_compile_definitions(${name} ${_scope} ${ARG_DEFINES})
  endif()
endfunction()
