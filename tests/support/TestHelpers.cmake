# SPDX-License-Identifier: MIT
# The helpers of one test folder that tests of other folders use, each a target of its own under the path the
# tests name it by, so that a test reaches another folder's helper only by linking it: the SDK's test host
# (tests/platform/AUSDK), the bundle maker (tests/platform/CoreFoundation), the view's fixtures (tests/CocoaUI)
# and the program's test helpers (tests/host: running the built program, its JACK and PulseAudio servers),
# which every test of host/ links.
add_library(QuillaneAUTestHost INTERFACE)
add_library(Quillane::AUTestHost ALIAS QuillaneAUTestHost)
quillane_include_file(QuillaneAUTestHost tests/platform/AUSDK/AUTestHost.h AS platform/AUSDK/AUTestHost.h)
target_link_libraries(QuillaneAUTestHost INTERFACE Quillane::AUSDK Quillane::TestSupport)

add_library(QuillaneBundleMaker INTERFACE)
add_library(Quillane::BundleMaker ALIAS QuillaneBundleMaker)
quillane_include_file(QuillaneBundleMaker tests/platform/CoreFoundation/BundleMaker.h
    AS platform/CoreFoundation/BundleMaker.h)
target_link_libraries(QuillaneBundleMaker INTERFACE Quillane::TestSupport)

add_library(QuillaneHostTestSupport INTERFACE)
add_library(Quillane::HostTestSupport ALIAS QuillaneHostTestSupport)
quillane_include_folder(QuillaneHostTestSupport tests/host AS host)
target_link_libraries(QuillaneHostTestSupport INTERFACE Quillane::TestSupport)

# The view's test fixtures (tests/CocoaUI): a view bound to a real unit, which the LV2 tests drive as well.
add_library(QuillaneViewTestFixture INTERFACE)
add_library(Quillane::ViewTestFixture ALIAS QuillaneViewTestFixture)
quillane_include_folder(QuillaneViewTestFixture tests/CocoaUI AS CocoaUI)
target_link_libraries(QuillaneViewTestFixture INTERFACE Quillane::View Quillane::UnitProperties Quillane::QtOffscreen)
