# Helpers shared by every CMakeLists.txt of the project.
#
# Every module folder holds one static library whose name is its path without separators
# (Base/Os/Exe/Nt -> BaseOsExeNt). Its sources are the .cpp and .c files directly in the folder;
# subfolders are modules of their own. Includes are written from the project root
# ("Base/Rtl/Str.h").

function(vy_target_name out dir)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  string(REPLACE "/" "" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# vy_module([DEPS module targets...] [LIBS outside libraries...] [INCLUDES dirs...])
function(vy_module)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;INCLUDES" ${ARGN})
  vy_target_name(name ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
  endif()
  set(VY_MODULE_TARGET ${name} PARENT_SCOPE)
endfunction()

# vy_shader_asm(<target> <file.vsa>...): assembles each shader text of the current folder with
# Tools/ShaderAsm into a header of the same stem, included as "<folder>/<stem>.h" (the build's
# Gen folder is on the target's include path), and makes the target depend on it.
function(vy_shader_asm target)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(dir ${CMAKE_BINARY_DIR}/Gen/${rel})
  file(MAKE_DIRECTORY ${dir})
  foreach(source ${ARGN})
    get_filename_component(stem ${source} NAME_WE)
    add_custom_command(
      OUTPUT ${dir}/${stem}.h
      COMMAND ShaderAsm ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${dir}/${stem}.h
      DEPENDS ShaderAsm ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      COMMENT "Assembling ${rel}/${source}"
      VERBATIM)
    target_sources(${target} PRIVATE ${dir}/${stem}.h)
  endforeach()
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/Gen)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, but those named after
# EXCLUDE.
function(vy_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(leaf ${child} NAME)
    if(leaf IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vy_test([DEPS targets...] [LIBS libraries...] [NAME name]) in a folder of Tests/: one GoogleTest
# executable from the folder's .cpp files, its tests registered with ctest.
function(vy_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "DEPS;LIBS" ${ARGN})
  if(ARG_NAME)
    set(name ${ARG_NAME})
  else()
    vy_target_name(name ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_LIBS} TestsSupport GTest::gmock
                        GTest::gtest TestsMain)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Crash reports of death tests and anything else a test writes to the user's data folder stay
  # in the build folder, never in the real one (the test main sets the same folder when a program
  # is run by hand); a test that needs its own sets the variable itself.
  # Listing the tests of a large sanitized program is mostly the loader's relocations, which a busy
  # machine stretches past the default 5 s: ctest then stops the whole run, so it may take longer.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                                  ENVIRONMENT "XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/DataHome")
endfunction()

# vy_bench([DEPS targets...] [LIBS libraries...] [NAME name]) in a folder of Bench/: one benchmark
# program from the folder's .cpp files, named Bench<Folder> unless NAME is given.
function(vy_bench)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;LIBS" ${ARGN})
  if(NOT ARG_NAME)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(ARG_NAME Bench${folder})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ${ARG_LIBS} BenchSupport)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Bench)
endfunction()
