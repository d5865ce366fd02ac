# What `cmake --install` puts under the prefix beside fenwarth: the render
# tool, a link to the program in bin/, the manual pages, the screen-saver
# daemon's settings description, the desktop entry for the MATE and Cinnamon
# screen savers and, when FENWARTH_PAGE names it, the browser page. The Debian
# package (packaging/debian/rules) is this tree of a release build.
include(GNUInstallDirs)
set(FENWARTH_PAGE "" CACHE FILEPATH "The browser page to install in share/fenwarth/ (the web build's fenwarth.html)")

# The date the manual pages carry: the release's (SOURCE_DATE_EPOCH), else today.
string(TIMESTAMP FENWARTH_RELEASE_DATE "%Y-%m-%d" UTC)
foreach(page fenwarth.6 fenwarth-render.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()

if(TARGET fenwarth)
    install(FILES ${PROJECT_BINARY_DIR}/man/fenwarth.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES packaging/fenwarth.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
    install(FILES packaging/fenwarth.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
    # On the PATH too, for desktop entries and idle daemons; relative, so the
    # tree can move.
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        file(CREATE_LINK ../${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver/fenwarth \"\${bin}/fenwarth\" SYMBOLIC)
        message(STATUS \"Installing: \${bin}/fenwarth\")")
endif()
if(TARGET fenwarth-render)
    install(TARGETS fenwarth-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/man/fenwarth-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(FENWARTH_PAGE)
    install(FILES ${FENWARTH_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/fenwarth RENAME fenwarth.html)
endif()
