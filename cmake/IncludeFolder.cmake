# SPDX-License-Identifier: MIT
# quillane_include_folder(TARGET FOLDER [AS PATH]) — TARGET and what links it reach the headers of FOLDER (a
# folder of the tree, such as core or host/engine) as "PATH/<Header>.h" (PATH is FOLDER unless given), through
# an include root of the build tree that holds that one folder and nothing else. So an include line names the
# folder it reaches, and a target reaches only the headers of what it links: no target exports the tree's root.
function(quillane_include_folder target folder)
    cmake_parse_arguments(F "" "AS" "" ${ARGN})
    if(NOT F_AS)
        set(F_AS ${folder})
    endif()
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    get_filename_component(parent ${root}/${F_AS} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${F_AS})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${F_AS} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
    else()
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY QUILLANE_INCLUDE_ROOTS ${root})
endfunction()

# quillane_include_file(TARGET FILE [AS PATH]) — TARGET and what links it reach the one header FILE of the tree
# (such as unit/TunerUnitProperties.h) as "PATH" (FILE unless given), and nothing else of its folder: an
# include root holding that file alone.
function(quillane_include_file target file)
    cmake_parse_arguments(F "" "AS" "" ${ARGN})
    if(NOT F_AS)
        set(F_AS ${file})
    endif()
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    get_filename_component(parent ${root}/${F_AS} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${F_AS})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${file} ${root}/${F_AS} SYMBOLIC)
    endif()
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
    set_property(TARGET ${target} APPEND PROPERTY QUILLANE_INCLUDE_ROOTS ${root})
endfunction()
