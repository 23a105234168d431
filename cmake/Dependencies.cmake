# Every dependency comes from Debian 12's packages; `./run` installs them.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(GLEW REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem locale system regex)
find_package(TBB REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Imath REQUIRED)
find_package(OpenCL REQUIRED)
find_package(OpenCLHeadersCpp QUIET)
find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets)
# The example host writes PNG files with libpng itself, and deflates the
# image data of its faster levels with libdeflate.
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
# The project stand-in's media reader.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
# The media module's sound reader converts rates and formats with it.
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
# The project stand-in's model files.
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
# The image reader checks JPEG scan data with libjpeg itself (Qt only logs its warnings).
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(Threads REQUIRED)
if(PENDREL_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PENDREL_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
endif()
