# Embeds every file below resources/ (and the fonts taken from Debian's packages) into the
# executable. A resource is named by its file name alone; lookups ignore letter case.
file(GLOB_RECURSE TALVOR_RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
list(FILTER TALVOR_RESOURCE_FILES EXCLUDE REGEX "/(README|\\.)[^/]*$")

# name=path pairs of resources that come from system packages at build time.
set(TALVOR_SYSTEM_RESOURCES "" CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/fonts.cmake)

set(entries "")
foreach(f IN LISTS TALVOR_RESOURCE_FILES)
  get_filename_component(n ${f} NAME)
  list(APPEND entries "${n}=${f}")
endforeach()
list(APPEND entries ${TALVOR_SYSTEM_RESOURCES})

set(gen ${CMAKE_BINARY_DIR}/generated/talvor_resources.cpp)
set(list_file ${CMAKE_BINARY_DIR}/generated/talvor_resources.list)
string(REPLACE ";" "\n" entries_text "${entries}")
file(WRITE ${list_file}.in "${entries_text}\n")
configure_file(${list_file}.in ${list_file} COPYONLY)
set(deps "")
foreach(e IN LISTS entries)
  string(REGEX REPLACE "^[^=]*=" "" p "${e}")
  list(APPEND deps ${p})
endforeach()
add_custom_command(OUTPUT ${gen}
  COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUT=${gen} -P ${CMAKE_SOURCE_DIR}/cmake/gen_resources.cmake
  DEPENDS ${deps} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/gen_resources.cmake
  COMMENT "Embedding resources")
# The generated file only names the resources (.incbin), so its object must also be rebuilt
# when a resource's bytes change.
set_source_files_properties(${gen} PROPERTIES OBJECT_DEPENDS "${deps}")
set(TALVOR_RESOURCE_SOURCES ${gen})
