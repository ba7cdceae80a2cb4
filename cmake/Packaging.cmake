# Desktop integration, installation rules and the Debian package (make package).

set(LUMBRA_APP_ID com.corvanta.lumbra)
set(LUMBRA_ICON_SIZES 48 128 256)
set(LUMBRA_RELEASE_DATE 2026-12-21)
set(LUMBRA_RELEASE_DATE_RFC2822 "Mon, 21 Dec 2026 12:00:00 +0000")
set(LUMBRA_PACKAGE_MAINTAINER "Corvanta <lumbra@corvanta.com>" CACHE STRING "Maintainer of the Debian package")
# Software centres download screenshots, so AppStream takes a web address only: the place where the
# maker publishes the same picture that the package ships under /usr/share/lumbra/.
set(LUMBRA_SCREENSHOT_URL "https://corvanta.com/lumbra/${PROJECT_VERSION}/screenshot.png"
  CACHE STRING "Published copy of packaging/screenshot.png")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

# The window icon is the installed icon, compiled in.
set(icon_files)
foreach(size ${LUMBRA_ICON_SIZES})
  list(APPEND icon_files packaging/icons/hicolor/${size}x${size}/apps/${LUMBRA_APP_ID}.png)
endforeach()
qt_add_resources(lumbra lumbra_app_icon PREFIX /app-icon BASE packaging/icons/hicolor FILES ${icon_files})

# The hardening that Debian builds its packages with. Only libraries whose symbols are used become
# dependencies of the package (--as-needed).
foreach(target lumbra_core lumbra_ui lumbra lumbra-cli)
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endforeach()
foreach(target lumbra lumbra-cli)
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,-z,relro -Wl,-z,now)
endforeach()

# A licence text in the copyright file's layout: every line indented by one space, empty lines as " .".
function(lumbra_dep5_text out file)
  file(READ ${file} text)
  string(REPLACE "\r" "" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

lumbra_dep5_text(LUMBRA_FONTS_LICENCE_TEXT ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt)
file(GLOB icon_licences CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icons/LICENSE*)
set(LUMBRA_ICONS_COPYRIGHT "")
if(icon_licences)
  list(GET icon_licences 0 icon_licence)
  file(READ ${icon_licence} text)
  if(text MATCHES "Permission to use, copy, modify, and/or distribute")
    set(name ISC)
  elseif(text MATCHES "Permission is hereby granted, free of charge")
    set(name Expat)
  else()
    message(FATAL_ERROR "${icon_licence}: neither ISC nor MIT; name its licence in cmake/Packaging.cmake")
  endif()
  string(REGEX MATCHALL "Copyright[^\n]*" holders "${text}")
  list(JOIN holders "\n " holders)
  lumbra_dep5_text(body ${icon_licence})
  set(LUMBRA_ICONS_COPYRIGHT
    "\nFiles: assets/icons/*\nCopyright: ${holders}\nComment: The interface icons, compiled into the programs; the licence is\n also in /usr/share/doc/lumbra/icons/.\nLicense: ${name}\n${body}\n")
endif()

configure_file(${packaging}/copyright.in ${generated}/copyright @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
configure_file(${packaging}/${LUMBRA_APP_ID}.metainfo.xml.in ${generated}/${LUMBRA_APP_ID}.metainfo.xml @ONLY)

# Manual pages and the changelog are installed compressed, without a time stamp (gzip -n).
set(compressed)
foreach(source ${packaging}/lumbra.1 ${packaging}/lumbra-cli.1 ${generated}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${generated}/${name}.gz
    COMMAND gzip -9nc ${source} > ${generated}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${generated}/${name}.gz)
endforeach()
add_custom_target(lumbra_compressed_docs ALL DEPENDS ${compressed})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS lumbra lumbra-cli RUNTIME DESTINATION bin)
install(FILES ${packaging}/${LUMBRA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${generated}/${LUMBRA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${packaging}/icons/${LUMBRA_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${LUMBRA_ICON_SIZES})
  install(FILES ${packaging}/icons/hicolor/${size}x${size}/apps/${LUMBRA_APP_ID}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${packaging}/screenshot.png DESTINATION share/lumbra)
install(FILES ${generated}/lumbra.1.gz ${generated}/lumbra-cli.1.gz DESTINATION share/man/man1)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION share/doc/lumbra)
install(FILES ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt DESTINATION share/doc/lumbra/fonts)
if(icon_licences)
  install(FILES ${icon_licences} DESTINATION share/doc/lumbra/icons)
endif()
# Only the example: an administrator's installation.json is never part of the package.
install(FILES ${packaging}/installation.json.example DESTINATION /etc/lumbra)
file(WRITE ${generated}/conffiles "/etc/lumbra/installation.json.example\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumbra)
set(CPACK_PACKAGE_VENDOR Corvanta)
set(CPACK_PACKAGE_CONTACT ${LUMBRA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries: the SQLite driver, the CUPS and desktop commands and the fonts that set names
# in the scripts Inter lacks, all found only at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, cups-client, xdg-utils, fonts-noto-core, fonts-droid-fallback, fonts-nanum")
# Qt's own texts (a field's context menu) in German; without them they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${generated}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "name badge printing at event entrances
Meridel Lumbra is the badge station for the staff at the entrance of an event.
It signs in to the Corvanta event platform, lists the events the user
manages, loads their participants and prints name badges on label printers:
from the list, as a custom badge typed in, or by itself when a ticket is
scanned at check-in.

Badges are rendered to PDF and printed through QZ Tray, through CUPS or in
the desktop's PDF viewer; events and participants are cached so that
printing goes on without a network. lumbra-cli renders and prints badges
from the command line.")
include(CPack)
