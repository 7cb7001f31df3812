# `cpack` in the build tree makes a Debian package of everything `cmake --install` puts in
# place. Its library dependencies are found by dpkg-shlibdeps from what the executables really
# link, so they follow the build instead of a list kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixveil)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Pixveil developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hide parts of a photograph behind a mosaic")
set(CPACK_PACKAGE_DESCRIPTION
    "Pixveil hides parts of a photograph behind a mosaic of coarse square blocks
before you share it: faces, names, number plates. Mark the areas with a round
brush, a rectangle or a free-form outline and save the result as JPEG, PNG,
WebP or another format. The picture opened is never changed in place, and
every save is written completely before it replaces a file.
.
pixveil-batch applies the same masking to many files without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's maintainer, "Name <address>". There is no shared address yet, so by default the
# field names the developers alone; whoever publishes the package sets their own.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PIXVEIL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every label of the window is Japanese: without a font that covers Japanese it is unreadable.
# fontconfig finds whichever of these is installed. "文字を検出" and "隠す語句" read English and
# Japanese with Tesseract, which loads their language data from its own data folder at run
# time: no library dependency brings it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic, tesseract-ocr-eng, tesseract-ocr-jpn")
# Columns of vertical Japanese are read with this model when it is there; without it they are
# still found, by their shape.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-jpn-vert")
# The icon and menu caches are refreshed by the triggers of Debian's own packages; the
# package needs no scripts of its own.
include(CPack)
