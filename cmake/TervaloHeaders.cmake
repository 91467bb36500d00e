# A target's headers are reached through a folder of the build tree that holds links to
# them, under their paths from the source root ("platform/db/TQuery.h"), and nothing else.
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
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${folder})
  else()
    # Listed as sources too, so that moc sees them.
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC ${folder})
  endif()
endfunction()
