# Every library the build uses is required. A missing one stops the configure
# step with the Debian package that provides it; the packages themselves are
# listed once, in scripts/deps.sh, which `scripts/test.sh` and `scripts/run.sh`
# run first. A package named here must be on that list.

file(READ "${CMAKE_SOURCE_DIR}/scripts/deps.sh" _kestrova_deps_script)

# Stops the configure step: `what` was not found, `debian` provides it.
function(kestrova_missing what debian)
  message(FATAL_ERROR
    "${what} was not found. Install the Debian package ${debian} "
    "(`apt-get install ${debian}`, or run scripts/deps.sh to install every package Kestrova needs).")
endfunction()

# Fails when `debian` is not one of the packages scripts/deps.sh installs, so
# the message above never names a package that the install script leaves out.
function(kestrova_check_listed debian)
  string(REGEX MATCH "[ (\n]${debian}[ )\n]" listed "${_kestrova_deps_script}")
  if(NOT listed)
    message(FATAL_ERROR "The Debian package ${debian} is missing from scripts/deps.sh.")
  endif()
endfunction()

# kestrova_find_package(DEBIAN_PACKAGE Name [find_package arguments...])
# find_package(Name ...) that stops with the package to install when Name
# (or one of its listed components) is missing.
macro(kestrova_find_package debian name)
  kestrova_check_listed(${debian})
  find_package(${name} ${ARGN})
  if(NOT ${name}_FOUND)
    # Name the components that are missing, where the package says which.
    set(_kestrova_missing_parts "")
    set(_kestrova_in_components OFF)
    foreach(_kestrova_arg IN ITEMS ${ARGN})
      if(_kestrova_arg STREQUAL "COMPONENTS")
        set(_kestrova_in_components ON)
      elseif(_kestrova_in_components AND NOT ${name}${_kestrova_arg}_FOUND
             AND NOT ${name}_${_kestrova_arg}_FOUND)
        list(APPEND _kestrova_missing_parts "${name} ${_kestrova_arg}")
      endif()
    endforeach()
    if(_kestrova_missing_parts)
      string(REPLACE ";" ", " _kestrova_missing_parts "${_kestrova_missing_parts}")
      kestrova_missing("${_kestrova_missing_parts}" ${debian})
    else()
      kestrova_missing("${name}" ${debian})
    endif()
  endif()
endmacro()

# kestrova_pkg_check(DEBIAN_PACKAGE PREFIX MODULE [GLOBAL]): pkg_check_modules
# for one module, with an imported target PkgConfig::PREFIX (seen by every
# folder with GLOBAL).
macro(kestrova_pkg_check debian prefix module)
  kestrova_check_listed(${debian})
  pkg_check_modules(${prefix} IMPORTED_TARGET ${ARGN} ${module})
  if(NOT ${prefix}_FOUND)
    kestrova_missing("The pkg-config module ${module}" ${debian})
  endif()
endmacro()

# kestrova_library_soname(OUT PREFIX NAME): the name under which the shared
# library NAME (one of those pkg_check_modules(PREFIX ...) found) is loaded at
# run time, its SONAME, for a library the program opens only when it first
# needs it.
function(kestrova_library_soname out prefix name)
  find_library(_kestrova_library NAMES ${name} HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE)
  if(NOT _kestrova_library)
    message(FATAL_ERROR "The shared library ${name} was not found in ${${prefix}_LIBRARY_DIRS}.")
  endif()
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${_kestrova_library}"
                  OUTPUT_VARIABLE _kestrova_dump RESULT_VARIABLE _kestrova_status)
  string(REGEX MATCH "SONAME +([^ \n]+)" _kestrova_match "${_kestrova_dump}")
  if(NOT _kestrova_status EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "The load name (SONAME) of ${_kestrova_library} could not be read.")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
