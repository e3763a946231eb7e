# talvor_include_root(TARGET dir...)
# Gives the target an include root of its own (build/include/TARGET) in which each folder appears
# at its path from the repository root, so its headers are included as "core/thread/UTL_fifo.h"
# and are seen only by targets that link it.
function(talvor_include_root name)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  foreach(dir IN LISTS ARGN)
    get_filename_component(parent ${root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
endfunction()

# TALVOR_UNITY_BUILD: each layer library compiles its sources in groups of a few per compiler
# run, so that the headers they share are read once a group; file-local names must then differ
# between the sources of one library. A source whose local names clash with another's is
# compiled on its own: it is listed below.
option(TALVOR_UNITY_BUILD "Compile each layer library's sources a few to a compiler run" OFF)
set(TALVOR_UNITY_BUILD_APART
  # It defines the name that makes the window layer's header declare the library's functions
  # instead of redirecting to them.
  platform/QORVIS_sdl.cpp
  # The same file-local name as another source of its library (in brackets; for k_body_style,
  # the screens' and dialogs' style of body text, one more source keeps it in its group).
  core/files/xmap.cpp                            # is_blank (UTL_prefs.cpp)
  core/files/FILE_ops.cpp                        # s_hooks (core/types/UTL_hooks.cpp)
  app/Installer-f/utils/INS_download_runner.cpp  # record (INS_decompress.cpp)
  core/TEX/TEX_obj.cpp                           # on_gl_thread (OGL_texture.cpp)
  core/TEX/TEX_dds.cpp                           # k_header_bytes (TEX_bmp.cpp)
  core/OGL/OGL_gl_recorder.cpp                   # thunk, install (OGL_frame_skip.cpp)
  core/GUI/GUI_dropdown.cpp                      # k_button_cursor (GUI_button.cpp)
  core/GUI/GUI_scroller.cpp                      # trunc_i (GUI_slider.cpp)
  core/GUI/GUI_scrollbar.cpp                     # trunc_i (GUI_slider.cpp)
  core/ui/MACIBM_dialogs.cpp                     # state() (MACIBM_alert.cpp)
  core/ui/MACIBM_loading.cpp                     # state() (MACIBM_alert.cpp)
  core/ui/MACIBM_modal.cpp                       # state() (MACIBM_alert.cpp)
  core/ui/MACIBM_machine.cpp                     # trim (MACIBM_log_header.cpp)
  core/ui/wmgr_monitors.cpp                      # source_count (cmnd_mgr.cpp)
  app/Installer-f/screens/ins_ui_eula.cpp        # k_body_style
  app/Installer-f/screens/ins_ui_pick_install.cpp  # native (ins_ui_pick_dest.cpp)
  app/Installer-f/screens/ins_ui_settings.cpp    # k_body_style, k_radio_style
  app/Installer-f/dialogs/INS_folder_dialog.cpp  # k_body_style
  app/Installer-f/dialogs/INS_folder_picking.cpp # k_body_style
  app/Installer-f/dialogs/abort_dialog.cpp       # k_body_style
  app/Installer-f/dialogs/file_modified_dialog.cpp  # k_body_style
  CACHE INTERNAL "")

# talvor_library(NAME FOLDERS dir... LIBS lib...)
# One layer: an OBJECT library of every .cpp in the given folders (not recursive), with its own
# include root, so an include of a layer that is not linked fails to compile.
function(talvor_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} OBJECT ${sources})
  if(TALVOR_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    list(TRANSFORM TALVOR_UNITY_BUILD_APART PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE apart)
    set_source_files_properties(${apart} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  talvor_include_root(${name} ${ARG_FOLDERS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
