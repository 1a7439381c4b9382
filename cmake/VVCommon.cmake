# Settings shared by every target of the project.

# Warnings on and clean for our own code.
add_library(vv_warnings INTERFACE)
target_compile_options(vv_warnings INTERFACE -Wall -Wextra)

# Include paths are rooted at the source tree: #include "model/drawing.h".
add_library(vv_includes INTERFACE)
target_include_directories(vv_includes INTERFACE ${PROJECT_SOURCE_DIR})

if(VV_SANITIZE AND NOT WIN32)
  # GCC's undefined-behaviour set leaves out float-to-integer overflow,
  # which damaged drawings are made of.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The module's Windows resources (property list, strings, sound) compiled
# into `target`. windres writes no dependency file, and the dependency
# property holds per directory: set here, it lands in the caller's.
function(vv_add_module_resources target)
  target_sources(${target} PRIVATE ${VV_RESOURCE_SCRIPT})
  target_include_directories(${target} PRIVATE ${VV_RESOURCE_INCLUDE_DIR})
  set_source_files_properties(${VV_RESOURCE_SCRIPT} PROPERTIES OBJECT_DEPENDS "${VV_RESOURCE_DEPENDS}")
  add_dependencies(${target} vv_generated_resources)
endfunction()

# A library of the portable core, named vv_<folder>.
function(vv_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC vv_includes PRIVATE vv_warnings)
endfunction()

# Tests run as one process per test binary: under Wine each process costs
# a fraction of a second, so per-case discovery would dominate the run.
function(vv_add_test target)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  if(WIN32)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT
      "WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  endif()
endfunction()

# The build machine's C++ compiler, for generators that run during a
# cross-build (the property list for windres).
find_program(VV_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
