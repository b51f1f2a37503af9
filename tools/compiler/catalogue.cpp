#include "compiler/catalogue.h"

namespace qwc {

namespace {

ArticlePlan Text(char item, int pages, std::vector<PageRule> rules = {}) {
  return ArticlePlan{item, pages, std::move(rules)};
}

std::vector<PageRule> LastPageEmpty(int pages) {
  std::vector<PageRule> rules(static_cast<std::size_t>(pages), PageRule::kText);
  rules.back() = PageRule::kEmpty;
  return rules;
}

UnitPlan Section(std::string name, std::vector<ArticlePlan> articles, std::size_t target) {
  UnitPlan u;
  u.symbol = "kUnit" + name;
  u.fileStem = name;
  for (char& c : u.fileStem) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  u.folder = u.fileStem;
  u.menuFile = u.folder + "/menu.art";
  u.menuKey = "menu";
  u.menuTitle = "section " + name + " menu";
  u.name = std::move(name);
  u.articles = std::move(articles);
  u.targetBytes = target;
  return u;
}

OtherScreenPlan ArtScreen(std::string key, std::string file, ArtKind kind, std::string symbol,
                          std::string title) {
  return OtherScreenPlan{std::move(key), std::move(file),   OtherKind::kArt,
                         kind,           std::move(symbol), std::move(title)};
}

std::vector<UnitPlan> Build() {
  std::vector<UnitPlan> units;

  UnitPlan shell;
  shell.name = "shell";
  shell.symbol = "kShellUnit";
  shell.fileStem = "shell";
  shell.menuFile = "shell/pageone.art";
  shell.menuKey = "pageone";
  shell.menuSymbol = "kPageOneScreen";
  shell.menuTitle = "PageOneScreen";
  shell.others = {
      ArtScreen("intro", "shell/intro.art", ArtKind::kIntro, "kIntroScreen", "IntroScreen"),
      ArtScreen("masthead", "shell/masthead.art", ArtKind::kFramed, "kMastheadScreen",
                "MastheadScreen"),
      OtherScreenPlan{"reset", "", OtherKind::kReset, ArtKind::kFramed, "kShellResetSequence",
                      "ResetSequence"},
  };
  shell.targetBytes = 18254;
  units.push_back(shell);

  units.push_back(Section("E", {Text('a', 7), Text('b', 4)}, 13429));
  units.push_back(
      Section("V", {Text('a', 28), Text('b', 5), Text('c', 25, LastPageEmpty(25))}, 57642));
  units.push_back(Section("F", {Text('b', 20), Text('c', 9), Text('d', 9), Text('e', 14)}, 61001));

  UnitPlan fa = Section("FA", {}, 2220);
  fa.menuTitle = "section F sub-menu (FA)";
  for (int i = 1; i <= 5; ++i) {
    fa.others.push_back(OtherScreenPlan{"notice " + std::to_string(i), "fa/notice.txt",
                                        OtherKind::kNotice, ArtKind::kFramed, "",
                                        "notice " + std::to_string(i)});
  }
  units.push_back(fa);

  units.push_back(Section("S",
                          {Text('a', 6, LastPageEmpty(6)), Text('b', 15), Text('c', 1),
                           Text('d', 1, {PageRule::kShortLine}),
                           Text('e', 1, {PageRule::kShortLine}), Text('f', 1, {PageRule::kNotice})},
                          24594));

  UnitPlan b = Section("B", {}, 26648);
  for (char key : std::string("abcdefghjk")) {
    const std::string k(1, key);
    b.others.push_back(ArtScreen(k, "b/" + k + ".art", ArtKind::kAdvert, "", "advert " + k));
  }
  units.push_back(b);

  units.push_back(Section("H", {Text('a', 9), Text('b', 6), Text('c', 3)}, 14966));
  units.push_back(Section(
      "R", {Text('a', 26), Text('b', 7), Text('c', 18), Text('d', 1, {PageRule::kNotice})}, 57675));
  units.push_back(Section("W", {Text('a', 3), Text('b', 25), Text('c', 3)}, 38467));

  UnitPlan n = Section("N", {}, 6442);
  n.menuFile.clear();
  n.picturePages = 4;
  units.push_back(n);
  UnitPlan a = Section("A", {}, 9819);
  a.menuFile.clear();
  a.picturePages = 5;
  units.push_back(a);

  UnitPlan closing;
  closing.name = "closing";
  closing.symbol = "kClosingUnit";
  closing.fileStem = "closing";
  closing.others = {
      ArtScreen("quote", "closing/quote.art", ArtKind::kFramed, "kQuoteScreen", "QuoteScreen"),
      ArtScreen("board", "closing/board.art", ArtKind::kFramed, "kBoardScreen", "BoardScreen"),
      ArtScreen("farewell", "closing/farewell.art", ArtKind::kFramed, "kFarewellScreen",
                "FarewellScreen"),
      OtherScreenPlan{"reset", "", OtherKind::kReset, ArtKind::kFramed, "kClosingResetSequence",
                      "ResetSequence"},
  };
  closing.targetBytes = 3300;
  units.push_back(closing);
  return units;
}

}  // namespace

const std::vector<UnitPlan>& Catalogue() {
  static const std::vector<UnitPlan> units = Build();
  return units;
}

}  // namespace qwc
