# `make package`: one Debian package of everything `cmake --install` puts in
# place. Its dependencies come from the shared libraries the programs and
# libraries link (dpkg-shlibdeps), not from a hand-kept list.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harkling)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Harkling developers <harkling@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find known short sounds and DTMF codes in long recordings")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "find known short sounds and DTMF codes in long recordings
Harkling learns short sample recordings and finds where they occur in long
inputs (WAV, FLAC, Ogg, MP3 and more), with an envelope and a spectral
matcher, and decodes DTMF key codes. harkling-cli searches archives and
tunes thresholds against annotations; the harkling dialog reviews finds.
The matcher libraries come with headers, pkg-config and CMake files.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries: a shlibs file, so programs built against
# them depend on this package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
include(CPack)
