# SPDX-License-Identifier: MIT
# quillane_install_unit_bundle(DESTINATION COMPONENT): installs the unit bundle, with the view bundle inside
# it, into DESTINATION, a folder that holds the platform libraries too (lib/quillane for the program,
# lib/lv2/quillane.lv2 for the LV2 editor). The bundles' libraries find those libraries relative to
# themselves, at the same depth in either place, so the install rewrites their RUNPATH to $ORIGIN/../...
function(quillane_install_unit_bundle destination component)
    get_filename_component(bundle_name ${QUILLANE_UNIT_BUNDLE} NAME)
    # The resources as built; the libraries through install(TARGETS), which replaces the build tree's RUNPATH.
    install(DIRECTORY ${QUILLANE_UNIT_BUNDLE} DESTINATION ${destination} COMPONENT ${component}
        USE_SOURCE_PERMISSIONS PATTERN "*.so" EXCLUDE)
    foreach(module QuillaneAU QuillaneCocoaUI)
        if(module STREQUAL QuillaneAU)
            set(folder ${QUILLANE_UNIT_BUNDLE}/Contents/${QUILLANE_BUNDLE_ARCH})
        else()
            set(folder ${QUILLANE_VIEW_BUNDLE}/Contents/${QUILLANE_BUNDLE_ARCH})
        endif()
        file(RELATIVE_PATH inside ${QUILLANE_BUNDLE_DIR} ${folder})
        file(RELATIVE_PATH up ${folder} ${QUILLANE_BUNDLE_DIR})
        string(REGEX REPLACE "/$" "" up "${up}")
        set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN/${up}")
        install(TARGETS ${module} LIBRARY DESTINATION ${destination}/${inside} COMPONENT ${component})
    endforeach()
endfunction()

# The platform's shared libraries sit beside each other wherever they are installed, and each finds the
# others there (RUNPATH is not inherited from the program or library that loads it).
function(quillane_install_platform_libraries destination component)
    set(libraries QuillaneCoreFoundation QuillaneAudioToolbox QuillaneAudioToolboxListeners QuillaneFoundation
        QuillaneAppKit)
    set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${libraries} LIBRARY DESTINATION ${destination} COMPONENT ${component})
endfunction()
