/*
 * Tests LogTail, which keeps the sixty most recently pushed lines and returns them oldest first,
 * and not_shader_option_line, which by these cases drops lines beginning with exactly
 * `shaderPack=` or `enableShaders=` and keeps everything else, including differently cased or
 * indented keys.
 */
#include "routines/log_tail.hpp"

#include <gtest/gtest.h>

#include "routines/option_lines.hpp"

namespace tess::routines {
namespace {

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(LogTail, KeepsTheLastSixtyLinesOldestFirst) {
  for (int pushes : {0, 3, 60, 61, 125}) {
    LogTail tail;
    for (const std::string& line : numbered(1, pushes)) tail.push(line);
    const int first = pushes > 60 ? pushes - 59 : 1;
    EXPECT_EQ(tail.lines(), numbered(first, pushes)) << pushes;
    EXPECT_EQ(tail.lines(), tail.lines());  // reading leaves the tail as it was
  }
}

TEST(OptionLines, OnlyShaderSwitchesAreDropped) {
  for (std::string_view dropped : {"shaderPack=", "shaderPack=BSL.zip", "enableShaders=true", "enableShaders=false"}) {
    EXPECT_FALSE(not_shader_option_line(dropped)) << dropped;
  }
  for (std::string_view kept : {"shaderPack", "enableShaders", "enableShaders:true", "ShaderPack=x", " shaderPack=x",
                                "resourcePacks=[]", ""}) {
    EXPECT_TRUE(not_shader_option_line(kept)) << kept;
  }
}

}  // namespace
}  // namespace tess::routines
