# SPDX-License-Identifier: MIT
# Quillane::Warnings: the warnings every target of the tree is compiled with, and -Werror when
# QUILLANE_WERROR is on. Each target links it PRIVATE (quillane_warnings), so that a library passes its
# warnings to nothing that links it, and a target of another project could link ours without taking them.
add_library(QuillaneWarnings INTERFACE)
add_library(Quillane::Warnings ALIAS QuillaneWarnings)
target_compile_options(QuillaneWarnings INTERFACE -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor
    $<$<BOOL:${QUILLANE_WERROR}>:-Werror>)

# quillane_warnings(TARGET...) — TARGET is compiled with the tree's warnings.
function(quillane_warnings)
    foreach(target ${ARGN})
        target_link_libraries(${target} PRIVATE Quillane::Warnings)
        set_property(TARGET ${target} PROPERTY QUILLANE_WARNINGS ON)
    endforeach()
endfunction()

# The targets made in DIR and its subfolders that compile sources.
function(quillane_compiled_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    set(compiled "")
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            list(APPEND compiled ${target})
        endif()
    endforeach()
    foreach(sub ${subdirs})
        quillane_compiled_targets(${sub} more)
        list(APPEND compiled ${more})
    endforeach()
    set(${out} ${compiled} PARENT_SCOPE)
endfunction()

# quillane_warnings_below(DIR) — every target whose folder is DIR or below it and that does not link the
# warnings yet gets them: the host's folders name no quillane_warnings() of their own (yet), and must not build
# without them.
function(quillane_warnings_below dir)
    quillane_compiled_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target ${targets})
        get_target_property(done ${target} QUILLANE_WARNINGS)
        get_target_property(source_dir ${target} SOURCE_DIR)
        cmake_path(IS_PREFIX dir ${source_dir} below)
        if(below AND NOT done)
            quillane_warnings(${target})
        endif()
    endforeach()
endfunction()

# quillane_check_warnings() — fails the configuration when a target of the tree compiles without the warnings,
# so that a new target cannot forget them.
function(quillane_check_warnings)
    quillane_compiled_targets(${PROJECT_SOURCE_DIR} targets)
    set(missing "")
    foreach(target ${targets})
        get_target_property(done ${target} QUILLANE_WARNINGS)
        if(NOT done)
            list(APPEND missing ${target})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " names)
        message(FATAL_ERROR "These targets do not link Quillane::Warnings (call quillane_warnings): ${names}")
    endif()
endfunction()
