# SPDX-License-Identifier: MIT
# quillane_headers_alone(TARGET FOLDER TYPES type... INCLUDES dir...) — proves that each header FOLDER/<type>.h
# compiles by itself (twice in one translation unit, so its guard is checked too) with INCLUDES as the only
# include paths; TARGET builds only once they do.
function(quillane_headers_alone target folder)
    cmake_parse_arguments(H "" "" "TYPES;INCLUDES" ${ARGN})
    set(checks "")
    foreach(type ${H_TYPES})
        set(check ${CMAKE_CURRENT_BINARY_DIR}/header-checks/${type}.cpp)
        file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${folder}/${type}.h\"\n#include \"${folder}/${type}.h\"\n")
        list(APPEND checks ${check})
    endforeach()
    add_library(${target}HeaderCheck OBJECT ${checks})
    target_include_directories(${target}HeaderCheck PRIVATE ${H_INCLUDES})
    quillane_warnings(${target}HeaderCheck)
    add_dependencies(${target} ${target}HeaderCheck)
endfunction()
