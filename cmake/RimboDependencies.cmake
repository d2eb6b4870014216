# Outside libraries, found once for every target.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(JPEG REQUIRED)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The salted password hashes of the certificate station.
pkg_check_modules(LIBCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
if(RIMBO_TESTS)
  find_package(GTest REQUIRED)
endif()
if(RIMBO_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(RIMBO_GUI)
  # webview: the web pages of the browser window on the system's web engine, for its module
  # alone (the programs load it when they first show a page); html: the browser's HTML window
  # where no engine is installed.
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
  set(RIMBO_WX_WEBVIEW_LIBRARIES ${wxWidgets_LIBRARIES})
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS html core base)
  # The list's text is laid out by the toolkit's own text engine, once per cell.
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
endif()
