# A target's headers are reached through a folder of the build tree that holds links to
# them, under their paths from the source root ("db/TQuery.h"), and nothing else.
# No target has the source root on its include path: it sees its own folder and the folders
# of what it links. So a lower layer that includes a higher one's header fails to compile,
# and the link lines are the layering.
set(TERVALO_HEADER_ROOT ${CMAKE_BINARY_DIR}/include)
# Links of headers that were removed or moved must not linger from an earlier configure.
file(REMOVE_RECURSE ${TERVALO_HEADER_ROOT})

# tervalo_headers(<target> <header>...): headers relative to the current source folder.
function(tervalo_headers target)
  set(folder ${TERVALO_HEADER_ROOT}/${target})
  set(sources)
  foreach(header ${ARGN})
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
      OUTPUT_VARIABLE source)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${target}: no header ${source}")
    endif()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH parent)
    file(MAKE_DIRECTORY ${folder}/${parent})
    file(CREATE_LINK ${source} ${folder}/${relative} SYMBOLIC)
    list(APPEND sources ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TERVALO_LISTED_FILES ${sources})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${folder})
  else()
    # Listed as sources too, so that moc sees them.
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC ${folder})
  endif()
endfunction()

# Fails the configure when a source file of one of the folders is in no target's list: with
# explicit lists a forgotten file would otherwise just not be built.
function(tervalo_check_listed)
  set(listed)
  get_property(headers GLOBAL PROPERTY TERVALO_LISTED_FILES)
  list(APPEND listed ${headers})
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      get_target_property(base ${target} SOURCE_DIR)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE source)
        list(APPEND listed ${source})
      endforeach()
    endforeach()
  endwhile()
  set(missing)
  foreach(area ${ARGN})
    file(GLOB_RECURSE files ${CMAKE_SOURCE_DIR}/${area}/*.cpp ${CMAKE_SOURCE_DIR}/${area}/*.h
      ${CMAKE_SOURCE_DIR}/${area}/*.ui)
    foreach(file ${files})
      if(NOT file IN_LIST listed)
        list(APPEND missing ${file})
      endif()
    endforeach()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Sources in no target (add them to their folder's CMakeLists.txt):\n  ${text}")
  endif()
endfunction()
