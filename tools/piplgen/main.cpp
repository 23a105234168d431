// piplgen DESCRIPTION OUTPUT.c [ICON.png]
// Writes a C source that puts a plug-in's PiPL (from its description, see
// PiplBuilder.h) and optionally its PNG icon into the plug-in's ELF sections.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/piplgen/PiplBuilder.h"

namespace {

// Reads the whole file in binary mode, so icon bytes and CRLF line ends arrive unchanged; a
// missing or unreadable file throws.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const char kUsage[] =
    "usage: piplgen DESCRIPTION OUTPUT.c [ICON.png]\n"
    "\n"
    "Writes a C source that puts an After Effects-style plug-in's PiPL, built\n"
    "from DESCRIPTION (one \"KEY VALUE\" a line: name, category, match, entry,\n"
    "version, outflags, outflags2, aeflags), and the PNG icon, if given, into\n"
    "the plug-in's ELF sections when it is compiled into the plug-in.\n";

}  // namespace

// Help goes to standard output with status 0, a wrong argument count prints usage to standard
// error with status 2, and any exception ends with status 1.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 && argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const std::vector<uint8_t> pipl = kavo::pendrel::piplgen::PiplFromDescription(ReadFile(argv[1]));
    std::vector<uint8_t> icon;
    if (argc == 4) {
      const std::string png = ReadFile(argv[3]);
      icon.assign(png.begin(), png.end());
    }
    // The description path, as given, is written into the generated comment.
    const std::string source = kavo::pendrel::piplgen::PiplSectionSource(pipl, icon, argv[1]);
    // The output is opened only after the description and icon have been read and parsed, so a
    // failure there leaves an existing output file untouched; a failed open surfaces at the flush
    // below.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "piplgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
