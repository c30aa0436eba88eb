#include "packs/pack_meta.hpp"

#include <gtest/gtest.h>

namespace tess::packs {
namespace {

using C = PackCompat;

std::string mcmeta(std::string_view pack) { return "{\"pack\":" + std::string(pack) + "}"; }

TEST(PackMeta, DescriptionIsPlainTextOnOneLine) {
  const auto meta = parse_pack_mcmeta(mcmeta(R"({"pack_format":34,"description":"\u00a76Gold\nline"})"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->description, "Gold line");
  EXPECT_EQ(meta->pack_format, 34u);
  EXPECT_EQ(meta->range, std::nullopt);

  const auto component = parse_pack_mcmeta("\xEF\xBB\xBF\xEF\xBB\xBF" + mcmeta(
      R"({"description":[{"text":"  Sur\u00a7l","extra":["face ",{"translate":"pack.x"}]}, 3, "\r\n\u00a7"]})"));
  ASSERT_TRUE(component);
  EXPECT_EQ(component->description, "Surface pack.x");
  EXPECT_EQ(component->pack_format, std::nullopt);
}

TEST(PackMeta, WhatIsAndIsNotAPackMeta) {
  EXPECT_EQ(parse_pack_mcmeta("not json"), std::nullopt);
  EXPECT_EQ(parse_pack_mcmeta("[1]"), std::nullopt);
  EXPECT_EQ(parse_pack_mcmeta(R"({"other":{}})"), std::nullopt);
  EXPECT_EQ(parse_pack_mcmeta(R"({"pack":{}} trailing)"), std::nullopt);
  EXPECT_EQ(parse_pack_mcmeta(R"({"pack":"odd"})"), PackMeta{});
  EXPECT_EQ(parse_pack_mcmeta(R"({"pack":{"pack_format":-1}})"), PackMeta{});
}

TEST(PackMeta, RangesAndCompatibility) {
  struct Case {
    std::string_view pack;
    PackFormat game;
    PackCompat compat;
  };
  const std::vector<Case> cases{
      {R"({"pack_format":34})", {34, 0}, C::Compatible},
      {R"({"pack_format":34})", {46, 0}, C::Older},
      {R"({"pack_format":34})", {15, 0}, C::Newer},
      {R"({"pack_format":34})", {34, 7}, C::Compatible},
      {R"({"supported_formats":[18,34]})", {46, 0}, C::Older},
      {R"({"supported_formats":[18,34]})", {20, 0}, C::Compatible},
      {R"({"supported_formats":[18]})", {19, 0}, C::Older},
      {R"({"supported_formats":{"min_inclusive":18}})", {50, 0}, C::Older},
      {R"({"supported_formats":{"min_inclusive":18}})", {18, 0}, C::Compatible},
      {R"({"supported_formats":{"min_inclusive":18,"max_inclusive":40}})", {40, 9}, C::Compatible},
      {R"({"supported_formats":22})", {22, 0}, C::Compatible},
      {R"({"supported_formats":"x","pack_format":22})", {23, 0}, C::Older},
      {R"({"min_format":[69,1]})", {69, 0}, C::Newer},
      {R"({"min_format":[69,1]})", {70, 0}, C::Compatible},
      {R"({"min_format":{"major":60},"max_format":65})", {65, 3}, C::Compatible},
      {R"({"min_format":60,"max_format":65})", {66, 0}, C::Older},
      {R"({"min_format":60,"max_format":"x"})", {4000, 0}, C::Compatible},
      // A min_format that does not parse: no range, supported_formats ignored, pack_format decides.
      {R"({"min_format":"69","supported_formats":[1,2],"pack_format":69})", {69, 0}, C::Compatible},
      {R"({"min_format":"69","supported_formats":[1,100]})", {69, 0}, C::Unknown},
      {R"({})", {69, 0}, C::Unknown},
  };
  for (const Case& c : cases) {
    const auto meta = parse_pack_mcmeta(mcmeta(c.pack));
    ASSERT_TRUE(meta) << c.pack;
    EXPECT_EQ(pack_compat(meta, c.game), c.compat) << c.pack << " game " << c.game.major << "." << c.game.minor;
  }
  EXPECT_EQ(pack_compat(std::nullopt, PackFormat{34, 0}), C::Unknown);
  EXPECT_EQ(pack_compat(parse_pack_mcmeta(mcmeta(R"({"pack_format":34})")), std::nullopt), C::Unknown);
}

TEST(PackMeta, PackFormatValues) {
  struct Case {
    std::string_view json;
    std::optional<PackFormat> format;
  };
  for (const Case& c : {Case{"7", PackFormat{7, 0}}, Case{"[7]", PackFormat{7, 0}}, Case{"[7,2]", PackFormat{7, 2}},
                        Case{"[7,-2]", PackFormat{7, 0}}, Case{"[]", std::nullopt}, Case{"[\"7\"]", std::nullopt},
                        Case{R"({"major":8,"minor":1})", PackFormat{8, 1}}, Case{R"({"minor":1})", std::nullopt},
                        Case{"-3", std::nullopt}, Case{"7.5", std::nullopt}, Case{"4294967296", std::nullopt}}) {
    EXPECT_EQ(parse_pack_format(*json::read_text<json::Value>(c.json)), c.format) << c.json;
  }
}

}  // namespace
}  // namespace tess::packs
