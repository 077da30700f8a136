# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh)
# turns the install rules into kestrova_<version>_<arch>.deb, installed under
# /usr. Its dependencies are computed by dpkg-shlibdeps from the libraries the
# two programs link, never listed here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo effects: grunge looks rendered at full size")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova opens a photo (JPEG, PNG, TIFF, Photoshop, HEIC or AVIF) and
gives it one of three grunge looks: Pop Grunge, Bleach or Grunge, tuned
with sliders, colour wells and texture pickers, or set from a preset or a
random look, with a live preview. The result is rendered again from the
full-size photo and saved as JPEG, TIFF, PNG, WebP or AVIF.
.
The package holds the window, kestrova, and the command-line renderer,
kestrova-cli, which gives many photos the same look at once.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrova developers <developers@kestrova.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrova.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The libraries the programs open only when first needed (dlopen) are not in
# their ELF dependencies, so dpkg-shlibdeps cannot see them. Each one's
# dependency is read the way dpkg-shlibdeps reads a linked one: from the
# shlibs entry of the installed package that holds the file of that SONAME.
function(kestrova_opened_library_dependency out soname)
  if(soname MATCHES "^(.+)\\.so\\.([^/]+)$")
    set(name "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
  elseif(soname MATCHES "^(.+)-([0-9.]+)\\.so$")
    set(name "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
  else()
    message(FATAL_ERROR "Packaging: cannot split the SONAME ${soname} into name and version")
  endif()
  find_library(library NAMES "${soname}" NO_CACHE)
  if(NOT library)
    message(FATAL_ERROR "Packaging: ${soname} is not installed")
  endif()
  file(REAL_PATH "${library}" library)
  execute_process(COMMAND dpkg-query -S "${library}" OUTPUT_VARIABLE owner
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:,]+)")
    message(FATAL_ERROR "Packaging: no installed package holds ${library}")
  endif()
  set(package "${CMAKE_MATCH_1}")
  execute_process(COMMAND dpkg-query --control-show "${package}" shlibs
                  OUTPUT_VARIABLE shlibs RESULT_VARIABLE status ERROR_QUIET)
  string(REGEX MATCH "(^|\n)${name} ${version} ([^\n]+)" entry "${shlibs}")
  if(status EQUAL 0 AND entry)
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out} "${package}" PARENT_SCOPE)
  endif()
endfunction()
set(_kestrova_opened_depends "")
foreach(_kestrova_soname IN LISTS KESTROVA_OPENED_SONAMES)
  kestrova_opened_library_dependency(_kestrova_dependency "${_kestrova_soname}")
  list(APPEND _kestrova_opened_depends "${_kestrova_dependency}")
endforeach()
# dpkg-shlibdeps' list is joined to this one.
# The window draws the preset labels in Liberation Sans read from its file
# (KESTROVA_LABEL_FONT_FILE), which no library link names either.
if(KESTROVA_BUILD_GUI)
  list(APPEND _kestrova_opened_depends fonts-liberation2)
endif()
list(JOIN _kestrova_opened_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Qt's own German and French texts (its file and colour dialogs, standard
# buttons) are data, not a library: recommended, as the window works without.
if(KESTROVA_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Folders the package makes are rwxr-xr-x whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# Debian's copyright file and changelog (gzip -9n, so that the same tree makes
# the same bytes), installed by every install, not only the package's.
set(KESTROVA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/kestrova")
set(KESTROVA_CHANGELOG_GZ "${CMAKE_BINARY_DIR}/package/changelog.gz")
add_custom_command(
  OUTPUT "${KESTROVA_CHANGELOG_GZ}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/package"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/cmake/package/changelog"
          "${CMAKE_BINARY_DIR}/package/changelog"
  COMMAND "${KESTROVA_GZIP}" -9nf "${CMAKE_BINARY_DIR}/package/changelog"
  DEPENDS "${CMAKE_SOURCE_DIR}/cmake/package/changelog"
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(kestrova_changelog ALL DEPENDS "${KESTROVA_CHANGELOG_GZ}")
install(FILES "${CMAKE_SOURCE_DIR}/cmake/package/copyright" "${KESTROVA_CHANGELOG_GZ}"
        DESTINATION "${KESTROVA_DOC_DIR}")

include(CPack)

# What tests/package/install_test.sh expects of the installed package beyond
# the programs, the desktop files and the icons: the libraries opened when
# needed, and the files listed in the global property KESTROVA_PACKAGE_EXPECTED_FILES
# (under /usr): the manual pages and the completions.
get_property(_kestrova_expected GLOBAL PROPERTY KESTROVA_PACKAGE_EXPECTED_FILES)
list(TRANSFORM _kestrova_expected PREPEND "/usr/")
list(JOIN _kestrova_expected " " _kestrova_expected)
list(JOIN KESTROVA_OPENED_SONAMES " " _kestrova_opened)
file(WRITE "${CMAKE_BINARY_DIR}/package/install-test.env"
     "KESTROVA_OPENED_SONAMES='${_kestrova_opened}'\nKESTROVA_EXPECTED_FILES='${_kestrova_expected}'\n")
