# The application manifest of ferrit.exe (RT_MANIFEST 1): the Windows versions
# it supports, that it runs as the invoking user, and UTF-8 as its ANSI code
# page. It sits in a resource file of its own so that other resources can be
# added beside it.
if(NOT CMAKE_RC_COMPILER_LOADED)
  enable_language(RC)
endif()

set(FERRIT_MANIFEST ${CMAKE_BINARY_DIR}/generated/cli/ferrit.manifest)
configure_file(cli/ferrit.manifest.in ${FERRIT_MANIFEST} @ONLY)
target_sources(ferrit PRIVATE cli/ferrit_manifest.rc)
# The resource compiler finds the manifest through the include path; rebuild
# the resource when it changes.
set_source_files_properties(cli/ferrit_manifest.rc PROPERTIES
                            OBJECT_DEPENDS ${FERRIT_MANIFEST})
if(MSVC)
  # The linker would otherwise embed a manifest of its own as resource 1.
  target_link_options(ferrit PRIVATE /MANIFEST:NO)
endif()
