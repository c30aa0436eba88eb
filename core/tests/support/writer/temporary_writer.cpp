// A writer of temporary files in a process of its own (support/other_writer.hpp): takes a temporary name
// beside the target given as its argument, writes the file, prints its path, then lives on until its
// standard input ends or it is killed, leaving the file where it is.

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "fs/temporary.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const tess::fs::TemporaryName name(argv[1]);
  std::ofstream file(name.path(), std::ios::binary);
  if (!(file << "being written" << std::flush)) return 1;
  std::printf("%s\n", name.path().c_str());
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
