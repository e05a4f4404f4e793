// Prints quote_text of each file named on the command line, one literal per line (a literal never
// holds a raw line break), for the Node test that evaluates them in a JavaScript engine.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "src/main/core/quote_text.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string literal = orvel::shell::quote_text(bytes);
    std::fwrite(literal.data(), 1, literal.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
