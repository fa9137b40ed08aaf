# Writes a C++ source holding one file's bytes as a constant array.
# Usage: cmake -DINPUT=file.png -DOUTPUT=out.cpp -DSYMBOL=name -P embed_icon.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "#include <cstdint>\n#include <span>\n\n"
  "namespace zuvo::shell {\n"
  "namespace {\nconst std::uint8_t data[] = {${bytes}};\n}\n"
  "std::span<const std::uint8_t> ${SYMBOL}() { return data; }\n"
  "} // namespace zuvo::shell\n")
